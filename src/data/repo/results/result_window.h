#pragma once

#include "models/scope.h"
#include "models/sort_mode.h"
#include "models/tesra.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tesra::store {
class TesraDb;
}

namespace tesra::repo {

class HybridRanker;

// The picker's growing window of results. A new query fills it from the store's SQL search at once; a plain
// relevance query then gets the hybrid ranking, which replaces the order when no newer query started
// meanwhile. Every change to items calls refresh(), so the window always shows current rows.
class ResultWindow {
public:
    static constexpr int kPageSize = 50;
    // The ranking is worth its cost only for a handful of matches: past this many the SQL order stays.
    static constexpr int kMaxRankedMatches = 150;
    static constexpr int kMinRankedChars = 3;

    ResultWindow(std::function<store::TesraDb*()> db, HybridRanker& ranker, std::function<void()> notify);

    // Completes after the hybrid ranking, when there is one, was applied or dropped.
    QCoro::Task<void> setQuery(QString text, models::Scope scope, std::optional<qint64> from, std::optional<qint64> to,
                               models::SortMode sort);
    QCoro::Task<void> loadMore();
    // Runs the current query again (the ranking knobs changed); nothing for a blank query.
    QCoro::Task<void> retune();

    [[nodiscard]] QList<models::Tesra> visible() const { return m_window; }
    [[nodiscard]] int matchCount() const { return m_matchCount; }
    [[nodiscard]] bool hasMore() const { return m_window.size() < m_matchCount; }
    [[nodiscard]] const QString& queryText() const { return m_text; }

    // The key of the application in front when the shell last showed the window; personal ranking context.
    [[nodiscard]] const std::optional<QString>& appContextKey() const { return m_appContextKey; }
    void setAppContextKey(std::optional<QString> key) { m_appContextKey = std::move(key); }

    // Refills the window and the count from the store; nothing while it is not open.
    void refresh();
    // Cleared items leave a ranking in force at once (the next refresh would drop them too, one page late).
    void forgetRanked(const QSet<QString>& uids);

    // Whether a query gets the hybrid ranking: relevance order, at least 3 characters after trimming, no
    // tag, kind, is or has filter, no exclusion, and at most 150 SQL matches.
    [[nodiscard]] static bool wantsRanking(const QString& trimmed, models::SortMode sort, int matchCount);

private:
    void notify() const {
        if (m_notify) m_notify();
    }
    void loadRanked(store::TesraDb& db);

    std::function<store::TesraDb*()> m_db;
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
    quint64 m_generation = 0;
    std::optional<QString> m_appContextKey;
};

} // namespace tesra::repo
