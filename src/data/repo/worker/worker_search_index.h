#pragma once

#include "data/repo/memory/query_window.h"
#include "models/scope.h"
#include "models/sort_mode.h"
#include "models/tesra.h"
#include "util/coro/lifetime.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tesra {
class Clock;
class TimerHandle;
class TimerSource;
} // namespace tesra
namespace tesra::store {
class TesraDb;
}

namespace tesra::repo {

// What the index reads of the repository it serves: the live item list, whether an item's picture is on this
// device, the attachment text of an item's AI record (empty when none), time, and the start-up timing marks.
struct WorkerIndexSource {
    std::function<const QList<models::Tesra>&()> items;
    std::function<bool(const models::Tesra&)> haveImage;
    std::function<QString(const QString& uid)> attachmentText;
    const Clock& clock;
    TimerSource& timers;
    std::function<void(const QString& label)> mark;
};

// The live repository's answers to the picker's searches: a private in-memory database built from the item list
// after every load, in slices of 150 with a turn of the event loop between them, so typing never waits for the
// whole account. Until it is ready the list filter answers. A relevance query with more than two characters,
// no tag, kind, is, has or excluded term, and at most 150 matches is ranked with the lexical hybrid ranking;
// every other query is the index's page query. Writes made while a build runs reach the old index at once and
// are replayed into the new one before it is installed.
class WorkerSearchIndex {
public:
    static constexpr int kSlice = 150;
    static constexpr int kHybridMostMatches = 150;
    static constexpr std::chrono::milliseconds kBuildDelay{200};

    explicit WorkerSearchIndex(WorkerIndexSource source);
    ~WorkerSearchIndex();
    WorkerSearchIndex(const WorkerSearchIndex&) = delete;
    WorkerSearchIndex& operator=(const WorkerSearchIndex&) = delete;

    // ---- Reads ----
    void setQuery(const QString& text, models::Scope scope, std::optional<qint64> from, std::optional<qint64> to,
                  models::SortMode sort);
    void loadMore();
    [[nodiscard]] QList<models::Tesra> visible() const;
    [[nodiscard]] int matchCount() const;
    [[nodiscard]] bool hasMore() const;
    // The index's counts of each tag, 0 left out; none while no index exists.
    [[nodiscard]] std::optional<QHash<QString, int>> tagCounts(const QStringList& tags, bool vaultOnly) const;

    [[nodiscard]] bool ready() const { return m_db && !m_buildWanted; }
    [[nodiscard]] bool building() const { return m_building; }
    [[nodiscard]] bool buildWanted() const { return m_buildWanted; }
    [[nodiscard]] bool exists() const { return m_db != nullptr; }
    // The uids of the hybrid ranking in force; none when the page query answers.
    [[nodiscard]] const std::optional<QStringList>& rankedUids() const { return m_ranked; }

    // ---- Upkeep ----
    // Asks for a chunked build 200 ms from now (the one asked for last wins).
    void scheduleBuild();
    QCoro::Task<void> buildChunked();
    void upsert(const models::Tesra& item);
    QCoro::Task<void> upsertMany(QList<models::Tesra> items);
    void remove(const QString& uid);
    // Replaces the index at once with one built from the whole list (tag renames and deletions); a chunked
    // build that runs gives up.
    void rebuild();
    // The window again, after the list changed.
    void refreshWindow();

private:
    void runQuery();
    void install(std::unique_ptr<store::TesraDb> db);
    void writeAttachmentText(store::TesraDb& db, const models::Tesra& item) const;
    [[nodiscard]] static bool wantsHybrid(const QString& query);

    WorkerIndexSource m_source;
    QString m_query;
    models::Scope m_scope = models::Scope::all;
    models::SortMode m_sort = models::SortMode::relevance;
    std::optional<qint64> m_from;
    std::optional<qint64> m_to;
    qint64 m_visibleCount = QueryWindow::kPage;
    std::optional<QStringList> m_ranked;
    QList<models::Tesra> m_window;
    int m_matchCount = 0;
    std::unique_ptr<store::TesraDb> m_db;
    // Raised whenever the index is replaced or dropped: a write that waited cannot tell a new database from the
    // old one by its address.
    quint64 m_generation = 0;
    bool m_buildWanted = false;
    bool m_building = false;
    QSet<QString> m_touched;
    QueryWindow m_fallback;
    std::unique_ptr<TimerHandle> m_buildTimer;
    Lifetime m_lifetime;
};

} // namespace tesra::repo
