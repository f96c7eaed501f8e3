#include "data/store/tesra_db.h"

#include "data/sqlite/statement.h"
#include "data/store/data_migrations.h"
#include "data/store/ranking/word_rank.h"
#include "data/store/schema.h"
#include "data/store/tally/item_tally.h"

namespace tesra::store {

namespace {

// Sized for a store of hundreds of megabytes read on every keystroke: the file is mapped (as far as SQLite
// allows, 2 GB), so pages are read from the operating system's cache without a system call each, and parsed
// pages stay in a larger cache.
void sizeForSearch(sql::Database& db) {
    db.exec(QStringLiteral("PRAGMA mmap_size = 2147418112; PRAGMA cache_size = -16384;"));
}

} // namespace

TesraDb TesraDb::open(const QString& path) {
    sql::Database db = sql::Database::open(path);
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL;"));
    db.exec(QStringLiteral("PRAGMA synchronous=NORMAL;"));
    sizeForSearch(db);
    migrate(db);
    return TesraDb(std::move(db));
}

TesraDb TesraDb::openReader(const QString& path) {
    TesraDb reader(sql::Database::open(path, sql::Database::Access::readOnly));
    sizeForSearch(reader.m_db);
    WordRank::warm(reader.m_db);
    return reader;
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

TesraDb::TesraDb(sql::Database db) : m_db(std::move(db)) { WordRank::install(m_db); }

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
