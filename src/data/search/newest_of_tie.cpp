#include "data/search/newest_of_tie.h"

#include "data/sqlite/database.h"
#include "data/sqlite/sql_error.h"
#include "data/sqlite/statement.h"
#include "data/store/ranking/tie_memory.h"
#include "data/store/ranking/word_rank.h"
#include "data/store/tally/item_tally.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace tesra::search::detail {
namespace {

// The walk stops after this many items per tied row, or this many items at least. A step costs some 30 times less
// than reading a tied row's time where the pages are in memory, and hundreds of times less where they are not (the
// index's pages follow one another, the tied rows' lie all over the table): at a million items, 866 rows' times
// took 300 ms from disk, the walk past 58,000 items 35-80 ms. The first time a tie is met its pages are not.
constexpr qint64 kStepsPerTiedRow = 128;
constexpr qint64 kMinSteps = 4'096;

// The newest first, then the last inserted first: that many of them, from their creation times.
std::vector<qint64> newestOf(std::vector<std::pair<qint64, qint64>>& placed, size_t needed) {
    const size_t newest = std::min(needed, placed.size());
    std::partial_sort(placed.begin(), placed.begin() + qsizetype(newest), placed.end(), std::greater<>());
    std::vector<qint64> rows;
    for (size_t i = 0; i < newest; ++i)
        rows.push_back(placed[i].second);
    return rows;
}

// The walk of the items newest first (within a second in the index's order); none when it would go on too long.
std::optional<std::vector<qint64>> walkedNewest(sql::Database& db, const QSet<qint64>& tied, size_t needed) {
    const qint64 steps = std::max(kMinSteps, kStepsPerTiedRow * qint64(tied.size()));
    std::vector<std::pair<qint64, qint64>> found;
    qint64 lastSecond = 0;
    try {
        // A tie spread over the history has come by `needed` times after about needed / tied of it: when that lies
        // beyond the walk's length, the walk would only find out (2-3 ms of a keystroke at a million items).
        const store::ItemTotals items = store::ItemTally::read(db);
        if (double(needed) * double(items.unheld + items.held) / double(tied.size()) > double(steps))
            return std::nullopt;
        sql::Statement newest = db.prepare(QStringLiteral(
            "SELECT rowid, created_at FROM tesras INDEXED BY idx_tesras_created ORDER BY created_at DESC"));
        for (qint64 walked = 0; newest.step(); ++walked) {
            const qint64 second = newest.int64(1);
            // Enough, and past the second of the last one needed: no later row can come before them.
            if (found.size() >= needed && second != lastSecond) return newestOf(found, needed);
            if (walked == steps) return std::nullopt;
            if (!tied.contains(newest.int64(0))) continue;
            found.emplace_back(second, newest.int64(0));
            if (found.size() == needed) lastSecond = second;
        }
    } catch (const sql::SqlError& e) {
        // An older store without the index: the rows are read one by one instead.
        if (e.isInterrupt()) throw;
        return std::nullopt;
    }
    // Walked every item: a tied row without one leaves it to the caller, which reads them one by one.
    if (found.size() < needed) return std::nullopt;
    return newestOf(found, needed);
}

// Each tied row's creation time; none when a tied row has no item.
std::optional<std::vector<qint64>> readNewest(sql::Database& db, const QSet<qint64>& tied, size_t needed) {
    QByteArray rows("[");
    for (const qint64 row : tied) {
        if (rows.size() > 1) rows += ',';
        rows += QByteArray::number(row);
    }
    rows += ']';
    sql::Statement times = db.prepare(
        QStringLiteral("SELECT created_at, rowid FROM tesras WHERE rowid IN (SELECT value FROM json_each(?1))"));
    times.bind(1, QString::fromLatin1(rows));
    std::vector<std::pair<qint64, qint64>> placed;
    placed.reserve(size_t(tied.size()));
    while (times.step())
        placed.emplace_back(times.int64(0), times.int64(1));
    if (placed.size() != size_t(tied.size())) return std::nullopt;
    return newestOf(placed, needed);
}

} // namespace

std::optional<std::vector<qint64>> newestOfTie(sql::Database& db, const QSet<qint64>& tied, size_t needed) {
    store::TieMemory* kept = store::WordRank::tiesOf(db);
    const store::ConnectionState state = kept ? store::ConnectionState::of(db) : store::ConnectionState{};
    if (kept) {
        if (auto known = kept->find(state, tied, needed)) return known;
    }
    std::optional<std::vector<qint64>> newest = walkedNewest(db, tied, needed);
    if (!newest) newest = readNewest(db, tied, needed);
    if (newest && kept) kept->keep(state, tied, needed, *newest);
    return newest;
}

} // namespace tesra::search::detail
