#pragma once

#include "data/sqlite/statement_cache.h"

namespace tesra::store {

// The prepared statements of one collaborator of TesraDb, kept for the life of the collaborator. The
// connection must outlive it.
class CachedStatements {
public:
    explicit CachedStatements(sql::Database& db) : m_db(&db) {}

    [[nodiscard]] sql::StatementCache::Lease operator()(const char* sql) { return m_cache.get(*m_db, sql); }
    [[nodiscard]] sql::Database& db() const { return *m_db; }

private:
    sql::Database* m_db;
    sql::StatementCache m_cache;
};

} // namespace tesra::store
