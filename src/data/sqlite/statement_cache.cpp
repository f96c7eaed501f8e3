/*
 * Looks up prepared statements by their SQL text, compiles on first use, and hands each out under
 * a lease whose destructor resets the statement and frees its entry for the next caller.
 */
#include "data/sqlite/statement_cache.h"

#include "data/sqlite/database.h"

namespace tesra::sql {

StatementCache::Lease::Lease(Statement* statement, bool* inUse, std::unique_ptr<Statement> owned)
    : m_statement(statement), m_inUse(inUse), m_owned(std::move(owned)) {}

StatementCache::Lease::Lease(Lease&& other) noexcept
    : m_statement(other.m_statement), m_inUse(other.m_inUse), m_owned(std::move(other.m_owned)) {
    // The moved-from lease must let go of both pointers, or its destructor would reset the
    // statement and free the entry while the new lease still uses them.
    other.m_statement = nullptr;
    other.m_inUse = nullptr;
}

StatementCache::Lease::~Lease() {
    if (m_statement && !m_owned) m_statement->reset();
    if (m_inUse) *m_inUse = false;
}

StatementCache::Lease StatementCache::get(Database& db, const char* sql) {
    const QByteArray key = QByteArray::fromRawData(sql, qsizetype(qstrlen(sql)));
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        auto entry = std::make_shared<Entry>(Entry{db.prepare(QString::fromUtf8(sql)), false});
        // The stored key is a deep copy, since the lookup key only borrows the caller's buffer.
        it = m_entries.insert(QByteArray(sql), std::move(entry));
    }
    Entry& entry = **it;
    if (entry.inUse) {
        auto owned = std::make_unique<Statement>(db.prepare(QString::fromUtf8(sql)));
        Statement* statement = owned.get();
        return Lease(statement, nullptr, std::move(owned));
    }
    entry.inUse = true;
    entry.statement.reset();
    return Lease(&entry.statement, &entry.inUse, nullptr);
}

} // namespace tesra::sql
