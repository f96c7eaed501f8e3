#pragma once

#include "models/scope.h"
#include "models/sort_mode.h"
#include "models/tesra.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tesra::store {
class StoreReader;
}

namespace tesra::repo {

class HybridRanker;

// The picker's growing window of results. A new query fills it from the store's SQL search; a plain relevance
// query then gets the hybrid ranking, which replaces the order when no newer query started meanwhile. Every
// change to items calls refresh(), so the window always shows current rows.
//
// The window's reads run through the store reader, off the UI loop for a store file, and land later: a fill
// is applied only while its query is still the current one and no later fill landed before it, so an older
// keystroke's result never replaces a newer one. A fill that a newer one overtook before it began is skipped,
// and one that is running is interrupted, so the reader never works through a queue of stale keystrokes.
class ResultWindow {
public:
    static constexpr int kPageSize = 50;
    // The ranking is worth its cost only for a handful of matches: past this many the SQL order stays.
    static constexpr int kMaxRankedMatches = 150;
    static constexpr int kMinRankedChars = 3;

    // `reader` answers none while no store is open.
    ResultWindow(std::function<store::StoreReader*()> reader, HybridRanker& ranker, std::function<void()> notify);
    ~ResultWindow();

    // Completes after the window shows the query (or a newer query started) and the hybrid ranking, when there
    // is one, was applied or dropped.
    QCoro::Task<void> setQuery(QString text, models::Scope scope, std::optional<qint64> from, std::optional<qint64> to,
                               models::SortMode sort);
    QCoro::Task<void> loadMore();
    // Runs the current query again (the ranking knobs changed); nothing for a blank query.
    QCoro::Task<void> retune();

    // The items as a list holds them: a long copy's content is only its beginning (models::kListedTextChars).
    [[nodiscard]] QList<models::Tesra> visible() const { return m_window; }
    [[nodiscard]] int matchCount() const { return m_matchCount; }
    [[nodiscard]] bool hasMore() const { return m_window.size() < m_matchCount; }
    [[nodiscard]] const QString& queryText() const { return m_text; }

    // The key of the application in front when the shell last showed the window; personal ranking context.
    [[nodiscard]] const std::optional<QString>& appContextKey() const { return m_appContextKey; }
    void setAppContextKey(std::optional<QString> key) { m_appContextKey = std::move(key); }

    // Fills the window and the count again from the store; they land when the reader answers. Nothing while
    // the store is closed.
    void refresh();
    // The same, completing once the window shows the store as it is now (or a newer query started).
    QCoro::Task<void> reload();
    // Cleared items leave a ranking in force at once (the next refresh would drop them too, one page late).
    void forgetRanked(const QSet<QString>& uids);
    // An item deleted from the ranking in force and put back (an undone delete) takes its place there again.
    void reinstateRanked(const QString& uid);

    // Whether a query gets the hybrid ranking: relevance order, at least 3 characters after trimming, no
    // tag, kind, is or has filter, no exclusion, and at most 150 SQL matches.
    [[nodiscard]] static bool wantsRanking(const QString& trimmed, models::SortMode sort, int matchCount);

    // What one fill reads: the query, the window size and the ranking in force.
    struct Request {
        QString text;
        models::Scope scope = models::Scope::all;
        std::optional<qint64> from;
        std::optional<qint64> to;
        models::SortMode sort = models::SortMode::relevance;
        int windowSize = kPageSize;
        std::optional<QStringList> ranked;
    };
    // What it found: the items and the SQL match count, or for a ranking the ranked items that are gone.
    struct Fill {
        QList<models::Tesra> items;
        int matchCount = 0;
        QSet<QString> gone;
    };

private:
    void notify() const {
        if (m_notify) m_notify();
    }
    // Reads the window for the state of now and applies it when it is still wanted; true when it was applied
    // or a later fill of the same query already landed.
    QCoro::Task<bool> fill();
    // fill() again until it lands, unless a newer query starts.
    QCoro::Task<bool> fillUntilShown(quint64 generation);

    std::function<store::StoreReader*()> m_reader;
    HybridRanker& m_ranker;
    std::function<void()> m_notify;

    QString m_text;
    models::Scope m_scope = models::Scope::all;
    std::optional<qint64> m_from;
    std::optional<qint64> m_to;
    models::SortMode m_sort = models::SortMode::relevance;
    int m_windowSize = kPageSize;
    QList<models::Tesra> m_window;
    int m_matchCount = 0;
    std::optional<QStringList> m_rankedUids;
    // The ranking as the ranker gave it, before deletes took items out of it: where a put-back item belongs.
    QStringList m_rankedAsGiven;
    // Bumped by every setQuery: a fill or a ranking of an older query is dropped.
    quint64 m_generation = 0;
    // Every fill asked for gets the next number; the reader skips a fill whose number is no longer the latest.
    std::shared_ptr<std::atomic<quint64>> m_latestFill = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_shownFill = 0;
    // Gone when the window is: fills that land afterwards touch nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::optional<QString> m_appContextKey;
};

} // namespace tesra::repo
