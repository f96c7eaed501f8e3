#include "data/store/savepoint.h"

#include "data/sqlite/database.h"

namespace tesra::store {

Savepoint::Savepoint(sql::Database& db) : m_db(db) { m_db.exec(QStringLiteral("SAVEPOINT tesra_write")); }

Savepoint::~Savepoint() {
    if (!m_open) return;
    try {
        m_db.exec(QStringLiteral("ROLLBACK TO tesra_write; RELEASE tesra_write"));
    } catch (const sql::SqlError&) {
        // SQLite already rolled the whole transaction back (SQLITE_FULL and the like): nothing is left to undo.
    }
}

void Savepoint::release() {
    m_db.exec(QStringLiteral("RELEASE tesra_write"));
    m_open = false;
}

} // namespace tesra::store
