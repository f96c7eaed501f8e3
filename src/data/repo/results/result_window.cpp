#include "data/repo/results/result_window.h"

#include "data/repo/results/hybrid_ranker.h"
#include "data/search/query_page.h"
#include "data/store/tesra_db.h"
#include "util/regex/ecma_regex.h"

namespace tesra::repo {

ResultWindow::ResultWindow(std::function<store::TesraDb*()> db, HybridRanker& ranker, std::function<void()> notify)
    : m_db(std::move(db)), m_ranker(ranker), m_notify(std::move(notify)) {}

bool ResultWindow::wantsRanking(const QString& trimmed, models::SortMode sort, int matchCount) {
    // The legs apply no filters, so a filtered or excluding query would rank items the SQL search left out.
    static const EcmaRegex kFilter(uR"(tag:\S+|(^|\s)(kind|is|has):\S+)");
    static const EcmaRegex kExclusion(uR"((^|\s)-\S)");
    return sort == models::SortMode::relevance && trimmed.size() >= kMinRankedChars &&
           !kFilter.test(trimmed.toLower()) && !kExclusion.test(trimmed) && matchCount <= kMaxRankedMatches;
}

QCoro::Task<void> ResultWindow::setQuery(QString text, models::Scope scope, std::optional<qint64> from,
                                         std::optional<qint64> to, models::SortMode sort) {
    m_text = text;
    m_scope = scope;
    m_from = from;
    m_to = to;
    m_sort = sort;
    m_windowSize = kPageSize;
    m_rankedUids.reset();
    const quint64 generation = ++m_generation;
    refresh();
    notify();

    const QString trimmed = text.trimmed();
    if (!wantsRanking(trimmed, sort, m_matchCount)) co_return;
    const RankRequest request{.text = trimmed, .scope = scope, .from = from, .to = to, .app = m_appContextKey};
    std::optional<QStringList> ranked = co_await m_ranker.rank(request);
    // A newer query started while this one was ranked: its own ranking wins.
    if (generation != m_generation || !ranked) co_return;
    m_rankedUids = std::move(ranked);
    refresh();
    notify();
}

QCoro::Task<void> ResultWindow::loadMore() {
    if (m_window.size() >= m_matchCount) co_return;
    m_windowSize += kPageSize;
    refresh();
    notify();
}

QCoro::Task<void> ResultWindow::retune() {
    if (m_text.trimmed().isEmpty()) co_return;
    co_await setQuery(m_text, m_scope, m_from, m_to, m_sort);
}

void ResultWindow::refresh() {
    store::TesraDb* db = m_db();
    if (!db) return;
    if (m_rankedUids) {
        loadRanked(*db);
        return;
    }
    m_window = search::queryPage(*db, m_text, m_scope, m_windowSize, m_sort == models::SortMode::relevance, m_from,
                                 m_to, m_sort == models::SortMode::oldest);
    m_matchCount = search::countMatching(*db, m_text, m_scope, m_from, m_to);
}

void ResultWindow::loadRanked(store::TesraDb& db) {
    QStringList wanted = m_rankedUids->mid(0, m_windowSize);
    QList<models::Tesra> items = db.byUids(wanted);
    if (items.size() < wanted.size()) {
        // Items deleted or held since the ranking leave it for good, and the window fills up from behind.
        QSet<QString> found;
        for (const models::Tesra& item : items)
            found.insert(item.uid);
        QSet<QString> gone;
        for (const QString& uid : wanted) {
            if (!found.contains(uid)) gone.insert(uid);
        }
        m_rankedUids->removeIf([&gone](const QString& uid) { return gone.contains(uid); });
        wanted = m_rankedUids->mid(0, m_windowSize);
        items = db.byUids(wanted);
    }
    m_window = items;
    m_matchCount = int(m_rankedUids->size());
}

void ResultWindow::forgetRanked(const QSet<QString>& uids) {
    if (m_rankedUids) m_rankedUids->removeIf([&uids](const QString& uid) { return uids.contains(uid); });
}

} // namespace tesra::repo
