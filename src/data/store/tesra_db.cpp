#include "data/store/tesra_db.h"

#include "data/sqlite/statement.h"
#include "data/store/data_migrations.h"
#include "data/store/schema.h"
#include "data/store/tally/item_tally.h"

namespace tesra::store {

TesraDb TesraDb::open(const QString& path) {
    sql::Database db = sql::Database::open(path);
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL;"));
    db.exec(QStringLiteral("PRAGMA synchronous=NORMAL;"));
    migrate(db);
    return TesraDb(std::move(db));
}

TesraDb TesraDb::openReader(const QString& path) {
    return TesraDb(sql::Database::open(path, sql::Database::Access::readOnly));
}

TesraDb TesraDb::memory() {
    sql::Database db = sql::Database::memory();
    migrate(db);
    return TesraDb(std::move(db));
}

void TesraDb::migrate(sql::Database& db) {
    createSchema(db);
    migrateData(db);
}

TesraDb::TesraDb(sql::Database db) : m_db(std::move(db)) {}

TesraDb::~TesraDb() { m_statements.clear(); }

void TesraDb::dispose() {
    m_statements.clear();
    sql::Database closed = std::move(m_db);
}

bool TesraDb::isEmpty() { return ItemTally::read(m_db).unheld == 0; }

int TesraDb::countOf(const char* sql) {
    auto st = statement(sql);
    return st->step() ? st->int32(0) : 0;
}

} // namespace tesra::store
