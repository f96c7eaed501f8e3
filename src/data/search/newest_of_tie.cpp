#include "data/search/newest_of_tie.h"

#include "data/sqlite/database.h"
#include "data/sqlite/sql_error.h"
#include "data/sqlite/statement.h"
#include "data/store/tally/item_tally.h"

#include <algorithm>

namespace tesra::search::detail {
namespace {

// The walk stops after this many items per tied row, or this many items at least.
constexpr qint64 kStepsPerTiedRow = 32;
constexpr qint64 kMinSteps = 4'096;

} // namespace

std::optional<std::vector<qint64>> newestOfTie(sql::Database& db, const QSet<qint64>& tied, size_t needed) {
    const qint64 steps = std::max(kMinSteps, kStepsPerTiedRow * qint64(tied.size()));
    std::vector<qint64> found;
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
            if (found.size() >= needed && second != lastSecond) return found;
            if (walked == steps) return std::nullopt;
            if (!tied.contains(newest.int64(0))) continue;
            found.push_back(newest.int64(0));
            if (found.size() == needed) lastSecond = second;
        }
    } catch (const sql::SqlError& e) {
        // An older store without the index: the rows are read one by one instead.
        if (e.isInterrupt()) throw;
        return std::nullopt;
    }
    // Walked every item: a tied row without one leaves it to the caller, which reads them one by one.
    if (found.size() < needed) return std::nullopt;
    return found;
}

} // namespace tesra::search::detail
