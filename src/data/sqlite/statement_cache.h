#pragma once

#include "data/sqlite/statement.h"

#include <QByteArray>
#include <QHash>

#include <memory>

namespace tesra::sql {

class Database;

// Prepared statements kept per SQL text for the life of a connection, so hot paths (one capture, one row of
// a bulk write) do not compile the same SQL again. A leased statement is reset when the lease ends, so no
// statement stays active between calls (an active statement would block DROP TABLE and hold a read snapshot).
// Asking for SQL whose statement is already leased (a nested use) gives a one-off statement instead.
class StatementCache {
public:
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Statement& operator*() const { return *m_statement; }
        Statement* operator->() const { return m_statement; }

    private:
        friend class StatementCache;
        Lease(Statement* statement, bool* inUse, std::unique_ptr<Statement> owned);
        Statement* m_statement;
        bool* m_inUse;
        std::unique_ptr<Statement> m_owned;
    };

    StatementCache() = default;
    StatementCache(StatementCache&&) noexcept = default;
    StatementCache& operator=(StatementCache&&) noexcept = default;

    // The statement for `sql` on `db`, reset with its bindings cleared. Throws SqlError when it does not compile.
    [[nodiscard]] Lease get(Database& db, const char* sql);
    // Finalises every statement; call before the connection closes.
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        Statement statement;
        bool inUse = false;
    };
    QHash<QByteArray, std::shared_ptr<Entry>> m_entries;
};

} // namespace tesra::sql
