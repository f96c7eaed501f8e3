#pragma once

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// The version a database reaches when every data migration has run.
inline constexpr int kDataVersion = 13;

// The numbered one-time rewrites of stored rows, run after the schema step on every open; progress is
// PRAGMA user_version. Runs the steps above the stored version up to `lastStep`, each in a transaction of its
// own (nested in one for the whole run) with its version number. A failed step rolls back alone and ends the
// run; it is retried at the next open. A word index made with older options is rebuilt in the same run. No
// error reaches the caller.
void migrateData(sql::Database& db, int lastStep = kDataVersion);

} // namespace tesra::store
