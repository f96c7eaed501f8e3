#include "data/store/savepoint.h"

#include "data/sqlite/database.h"

namespace tesra::store {

Savepoint::Savepoint(sql::Database& db) : m_db(db), m_outermost(!db.inTransaction()) {
    // An outermost SAVEPOINT would begin a deferred transaction, which cannot wait for the write lock once it
    // has read (see sql::Transaction).
    if (m_outermost)
        m_db.begin();
    else
        m_db.exec(QStringLiteral("SAVEPOINT tesra_write"));
}

Savepoint::~Savepoint() {
    if (!m_open) return;
    try {
        if (!m_outermost)
            m_db.exec(QStringLiteral("ROLLBACK TO tesra_write; RELEASE tesra_write"));
        else if (m_db.inTransaction())
            m_db.exec(QStringLiteral("ROLLBACK"));
    } catch (const sql::SqlError&) {
        // SQLite already rolled the whole transaction back (SQLITE_FULL and the like): nothing is left to undo.
    }
}

void Savepoint::release() {
    m_db.exec(m_outermost ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE tesra_write"));
    m_open = false;
}

} // namespace tesra::store
