#pragma once

#include <QString>

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// The schema step run on every open: creates what is missing and adds the columns an older database lacks,
// touching nothing that exists. Each statement runs on its own; an error propagates.
void createSchema(sql::Database& db);

// Adds `column` with `declaration` to `table` when the table lacks it.
void ensureColumn(sql::Database& db, const QString& table, const QString& column, const QString& declaration);

// The two full-text tables (both dropped and created again by a full reindex).
void createFullTextTables(sql::Database& db);
// The same two tables under other names, merging inside their commits as FTS5 does by default: a rebuild beside
// the tables in use fills them, then gives them the real names (IndexRebuild).
void createFullTextTablesNamed(sql::Database& db, const QString& words, const QString& trigrams);
// Whether the word index was created with the options createFullTextTables gives it now; an older one is
// rebuilt when the store opens.
[[nodiscard]] bool fullTextTablesCurrent(sql::Database& db);

} // namespace tesra::store
