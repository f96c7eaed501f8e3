#include "data/store/tesra_db.h"

#include "data/sqlite/statement.h"
#include "data/store/data_migrations.h"
#include "data/store/fresh_copy.h"
#include "data/store/index_merger.h"
#include "data/store/index_rebuild.h"
#include "data/store/index_repair.h"
#include "data/store/newer_store_error.h"
#include "data/store/ranking/word_rank.h"
#include "data/store/savepoint.h"
#include "data/store/schema.h"
#include "data/store/tally/item_tally.h"
#include "data/store/wal_checkpointer.h"
#include "data/store/writer_turns.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <sqlite3.h>

namespace tesra::store {

namespace {

// The store file is read through SQLite's own page cache, not mapped into memory: every commit of another
// connection (each capture, for the reader) makes SQLite drop the whole mapping and fault every page in again,
// which costs far more than reading the few pages a query needs.
constexpr int kWriterCacheKib = 16 * 1024;
// The reader's pages stay cached between keystrokes (until the next commit); the postings of a one-letter
// prefix over 100,000 items are most of this.
constexpr int kReaderCacheKib = 64 * 1024;
// A merge step reads each page of the segments it merges once; the cache holds little more than the index's
// structure between the pages.
constexpr int kMergerCacheKib = 2 * 1024;

void sizeCache(sql::Database& db, int kib) {
    db.exec(QStringLiteral("PRAGMA mmap_size = 0; PRAGMA cache_size = -%1;").arg(kib));
}

// The version a store file's header records (PRAGMA user_version), read from the file itself: opening it with
// SQLite and closing again would checkpoint a log left beside it into the file. 0 for no file or no store.
int headerVersion(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayView("SQLite format 3\0", 16))) return 0;
    return int(qFromBigEndian<quint32>(header.constData() + 60));
}

// The settings of a writer connection; the first one also turns the file to WAL mode.
void configureWriter(sql::Database& db) {
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL;"));
    db.exec(QStringLiteral("PRAGMA synchronous=NORMAL;"));
    // A log that once grew large (a bulk import) is cut back by the checkpointer, on its own thread: cut here,
    // in the commit that starts the log over, the truncate ran on the UI thread. The writer waits for a cut under
    // way through its busy timeout, since its transactions begin IMMEDIATE.
    db.exec(QStringLiteral("PRAGMA journal_size_limit = -1;"));
    sizeCache(db, kWriterCacheKib);
}

sql::Database openWriter(const QString& path) {
    sql::Database db = sql::Database::open(path);
    configureWriter(db);
    return db;
}

} // namespace

TesraDb TesraDb::open(const QString& path) {
    // The last connection to close removes the write-ahead log; one still there means the last run ended without
    // closing the store (a crash, a kill, a power cut), which is when a damaged index page is to be feared.
    const bool closedUncleanly = QFileInfo::exists(path + QStringLiteral("-wal"));
    // Checked before anything is set or written: turning the file to WAL, a schema step or a rebuilt index would
    // change a store that a newer version laid out, and that version may no longer read it after. Once more on
    // the open connection, which also sees a version still in the write-ahead log.
    if (headerVersion(path) > kDataVersion) throw NewerStoreError();
    sql::Database db = sql::Database::open(path);
    if (db.userVersion() > kDataVersion) throw NewerStoreError();
    configureWriter(db);
    // A store we may not write (read-only files) is refused here, before the start goes on to a window whose every
    // copy would fail. The write-ahead log a killed run left lets such a file open and read as if all were well.
    if (sqlite3_db_readonly(db.handle(), "main") == 1)
        throw sql::SqlError(SQLITE_READONLY, SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"));
    migrate(db);
    IndexRebuild::dropLeftovers(db);
    TesraDb store(std::move(db));
    FreshCopy::removeLeftover(path);
    // Searches find items through the rowid their index rows carry: with the pairing lost, they would
    // silently answer with other items.
    // One transaction: a rebuild cut short leaves the old index, which the next open finds wrong again.
    if (!store.indexPairsWithItems()) {
        Savepoint rebuild(store.m_db);
        store.reindexAll();
        rebuild.release();
    }
    store.m_checkpointer = std::make_unique<WalCheckpointer>(store.m_db, path);
    store.m_turns = std::make_unique<WriterTurns>(store.m_db);
    store.m_repair = std::make_unique<IndexRepair>(
        [path, checkpointer = store.m_checkpointer.get()] {
            sql::Database mender = openWriter(path);
            sizeCache(mender, kMergerCacheKib);
            checkpointer->report(mender);
            return mender;
        },
        *store.m_turns);
    // Read through on the repair's thread, not here: seconds on a large store, which the start does not wait for.
    // Damage found there is mended there too, and onIndexRebuilt tells.
    if (closedUncleanly) store.m_repair->check();
    const std::function<void()> damaged = store.m_repair->report();
    store.m_db.setDamageReport(damaged);
    auto connectMerger = [path, checkpointer = store.m_checkpointer.get(), damaged] {
        sql::Database merger = openWriter(path);
        sizeCache(merger, kMergerCacheKib);
        checkpointer->report(merger);
        merger.setDamageReport(damaged);
        return merger;
    };
    store.m_merger = std::make_unique<IndexMerger>(store.m_db, connectMerger, *store.m_turns);
    return store;
}

TesraDb TesraDb::openReader(const QString& path, std::function<void()> damaged) {
    TesraDb reader(sql::Database::open(path, sql::Database::Access::readOnly));
    reader.m_db.setDamageReport(std::move(damaged));
    sizeCache(reader.m_db, kReaderCacheKib);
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

TesraDb::TesraDb(TesraDb&&) noexcept = default;
TesraDb& TesraDb::operator=(TesraDb&& other) noexcept {
    if (this == &other) return *this;
    // What hangs on the old connection goes before it closes.
    m_repair.reset();
    m_merger.reset();
    m_turns.reset();
    m_checkpointer.reset();
    m_statements.clear();
    m_db = std::move(other.m_db);
    m_statements = std::move(other.m_statements);
    m_checkpointer = std::move(other.m_checkpointer);
    m_turns = std::move(other.m_turns);
    m_merger = std::move(other.m_merger);
    m_repair = std::move(other.m_repair);
    m_queueVersions = std::move(other.m_queueVersions);
    m_reportsTo = std::move(other.m_reportsTo);
    return *this;
}

TesraDb::~TesraDb() {
    m_repair.reset();
    m_merger.reset();
    m_turns.reset();
    m_checkpointer.reset();
    m_statements.clear();
}

void TesraDb::dispose() {
    m_repair.reset();
    m_merger.reset();
    m_turns.reset();
    m_checkpointer.reset();
    m_statements.clear();
    sql::Database closed = std::move(m_db);
}

std::unique_ptr<TesraDb> TesraDb::openSecondWriter() {
    if (!m_checkpointer) return nullptr;
    auto second = std::make_unique<TesraDb>(openWriter(m_db.path()));
    second->m_db.setDamageReport(damageReport());
    second->m_reportsTo = m_checkpointer->watch(second->m_db);
    second->m_queueVersions = m_queueVersions;
    return second;
}

std::unique_ptr<TesraDb> TesraDb::openLastingWriter() {
    if (!m_checkpointer) return nullptr;
    auto second = std::make_unique<TesraDb>(openWriter(m_db.path()));
    second->m_db.setDamageReport(damageReport());
    m_checkpointer->report(second->m_db);
    second->m_queueVersions = m_queueVersions;
    return second;
}

WalCheckpointer::Hold TesraDb::holdLogCuts() {
    return m_checkpointer ? m_checkpointer->hold() : WalCheckpointer::Hold();
}

bool TesraDb::mergingIndexes() const { return m_merger && m_merger->busy(); }

std::function<void()> TesraDb::damageReport() const { return m_repair ? m_repair->report() : std::function<void()>(); }

void TesraDb::onIndexRebuilt(std::function<void()> rebuilt) {
    if (m_repair) m_repair->onRebuilt(std::move(rebuilt));
}

bool TesraDb::isEmpty() { return ItemTally::read(m_db).unheld == 0; }

int TesraDb::countOf(const char* sql) {
    auto st = statement(sql);
    return st->step() ? st->int32(0) : 0;
}

} // namespace tesra::store
