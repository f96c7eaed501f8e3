/*
 * Takes a snapshot of two counters, to be compared for equality with a later one.
 */
#include "data/store/ranking/connection_state.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"

#include <sqlite3.h>

namespace tesra::store {

ConnectionState ConnectionState::of(sql::Database& db) {
    sql::Statement version = db.prepare(QStringLiteral("PRAGMA data_version"));
    version.step();
    // Counts rows inserted, updated or deleted since the connection opened.
    return {.others = version.int64(0), .own = sqlite3_total_changes64(db.handle())};
}

} // namespace tesra::store
