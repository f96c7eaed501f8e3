#include "data/repo/results/result_window.h"

#include "data/repo/results/hybrid_ranker.h"
#include "data/search/query_page.h"
#include "data/search/query_parser.h"
#include "data/sqlite/sql_error.h"
#include "data/store/store_reader.h"
#include "data/store/tesra_db.h"

namespace tesra::repo {

namespace {

using Fill = ResultWindow::Fill;
using Request = ResultWindow::Request;
using Latest = std::shared_ptr<std::atomic<quint64>>;

// The window lists its items: a long copy's text is read to its first characters only, so the window, the fill
// after every capture and every screen over it cost the same however large the copies it shows.
Fill readRanked(store::TesraDb& db, const QStringList& ranked, int windowSize) {
    QStringList wanted = ranked.mid(0, windowSize);
    Fill fill{.items = db.listedByUids(wanted)};
    if (fill.items.size() < wanted.size()) {
        // Items deleted or held since the ranking leave it for good, and the window fills up from behind.
        QSet<QString> found;
        for (const models::Tesra& item : std::as_const(fill.items))
            found.insert(item.uid);
        QSet<QString> gone;
        for (const QString& uid : wanted) {
            if (!found.contains(uid)) gone.insert(uid);
        }
        QStringList remaining = ranked;
        remaining.removeIf([&gone](const QString& uid) { return gone.contains(uid); });
        fill.items = db.listedByUids(remaining.mid(0, windowSize));
        fill.gone = std::move(gone);
    }
    return fill;
}

Fill readWindow(store::TesraDb& db, const Request& request) {
    if (request.ranked) return readRanked(db, *request.ranked, request.windowSize);
    search::PageAndCount found = search::pageAndCount(
        db, request.text, request.scope, request.windowSize, request.sort == models::SortMode::relevance, request.from,
        request.to, request.sort == models::SortMode::oldest, store::item_row::ItemForm::listed);
    return Fill{.items = std::move(found.items), .matchCount = found.count};
}

// A fill reads only while it is the latest one asked for; one overtaken before or while it runs finds nothing.
std::function<std::optional<Fill>(store::TesraDb&)> fillJob(Request request, Latest latest, quint64 number) {
    return [request = std::move(request), latest = std::move(latest), number](store::TesraDb& db) {
        for (;;) {
            if (latest->load() != number) return std::optional<Fill>();
            try {
                return std::optional<Fill>(readWindow(db, request));
            } catch (const sql::SqlError& e) {
                // Interrupted because it looked overtaken; when it is the latest after all, it reads again.
                if (!e.isInterrupt()) throw;
            }
        }
    };
}

std::function<bool()> stillLatest(Latest latest, quint64 number) {
    return [latest = std::move(latest), number] { return latest->load() == number; };
}

} // namespace

ResultWindow::ResultWindow(std::function<store::StoreReader*()> reader, HybridRanker& ranker,
                           std::function<void()> notify)
    : m_reader(std::move(reader)), m_ranker(ranker), m_notify(std::move(notify)) {}

ResultWindow::~ResultWindow() = default;

bool ResultWindow::wantsRanking(const QString& trimmed, models::SortMode sort, int matchCount) {
    // The legs apply no filters, so a filtered or excluding query would rank items the SQL search left out.
    return sort == models::SortMode::relevance && trimmed.size() >= kMinRankedChars &&
           !search::parseQuery(trimmed).narrows() && matchCount <= kMaxRankedMatches;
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
    m_rankedAsGiven.clear();
    const quint64 generation = ++m_generation;
    if (!co_await fillUntilShown(generation)) co_return;

    const QString trimmed = text.trimmed();
    if (!wantsRanking(trimmed, sort, m_matchCount)) co_return;
    const RankRequest request{.text = trimmed, .scope = scope, .from = from, .to = to, .app = m_appContextKey};
    const std::weak_ptr<int> alive = m_alive;
    std::optional<QStringList> ranked = co_await m_ranker.rank(request);
    // A newer query started while this one was ranked: its own ranking wins.
    if (alive.expired() || generation != m_generation || !ranked) co_return;
    m_rankedAsGiven = *ranked;
    m_rankedUids = std::move(ranked);
    co_await fillUntilShown(generation);
}

QCoro::Task<void> ResultWindow::loadMore() {
    if (m_window.size() >= m_matchCount) co_return;
    m_windowSize += kPageSize;
    co_await fillUntilShown(m_generation);
}

QCoro::Task<void> ResultWindow::retune() {
    if (m_text.trimmed().isEmpty()) co_return;
    co_await setQuery(m_text, m_scope, m_from, m_to, m_sort);
}

void ResultWindow::refresh() { fill(); }

QCoro::Task<void> ResultWindow::reload() { co_await fillUntilShown(m_generation); }

QCoro::Task<bool> ResultWindow::fill() {
    store::StoreReader* reader = m_reader();
    // Nothing to read while the store is closed: the window stays as it is.
    if (!reader) co_return true;
    const quint64 number = ++*m_latestFill;
    // A fill still running for an older state is of no use any more.
    reader->interruptUnwanted();
    const quint64 generation = m_generation;
    const bool ranked = m_rankedUids.has_value();
    const std::weak_ptr<int> alive = m_alive;
    Request request{.text = m_text,
                    .scope = m_scope,
                    .from = m_from,
                    .to = m_to,
                    .sort = m_sort,
                    .windowSize = m_windowSize,
                    .ranked = m_rankedUids};
    std::optional<Fill> found = co_await store::readStore(*reader, fillJob(std::move(request), m_latestFill, number),
                                                          stillLatest(m_latestFill, number));
    // A page of another query, or the SQL page of a query whose ranking has landed since, is not shown.
    if (alive.expired() || generation != m_generation || ranked != m_rankedUids.has_value()) co_return false;
    // Overtaken: shown once a later fill has landed.
    if (!found) co_return m_shownFill > number;
    if (number < m_shownFill) co_return true;
    m_shownFill = number;
    m_window = std::move(found->items);
    if (m_rankedUids) {
        m_rankedUids->removeIf([&gone = found->gone](const QString& uid) { return gone.contains(uid); });
        m_matchCount = int(m_rankedUids->size());
    } else {
        m_matchCount = found->matchCount;
    }
    notify();
    co_return true;
}

QCoro::Task<bool> ResultWindow::fillUntilShown(quint64 generation) {
    const std::weak_ptr<int> alive = m_alive;
    for (;;) {
        const bool shown = co_await fill();
        if (alive.expired() || generation != m_generation) co_return false;
        if (shown) co_return true;
    }
}

void ResultWindow::forgetRanked(const QSet<QString>& uids) {
    if (m_rankedUids) m_rankedUids->removeIf([&uids](const QString& uid) { return uids.contains(uid); });
}

void ResultWindow::reinstateRanked(const QString& uid) {
    if (!m_rankedUids || m_rankedUids->contains(uid) || !m_rankedAsGiven.contains(uid)) return;
    QSet<QString> kept(m_rankedUids->cbegin(), m_rankedUids->cend());
    kept.insert(uid);
    QStringList ranked;
    for (const QString& given : std::as_const(m_rankedAsGiven))
        if (kept.contains(given)) ranked.append(given);
    m_rankedUids = std::move(ranked);
}

} // namespace tesra::repo
