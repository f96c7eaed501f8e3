#pragma once

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// The numbered one-time rewrites of stored rows, run after the schema step on every open; progress is
// PRAGMA user_version. A failed step rolls back and is retried at the next open; no error reaches the caller.
void migrateData(sql::Database& db);

} // namespace tesra::store
