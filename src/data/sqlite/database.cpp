#include "data/sqlite/database.h"

#include "data/sqlite/damage_report.h"
#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"

#include <sqlite3.h>

#include <algorithm>

namespace tesra::sql {
namespace {

// lower() over UTF-16 with Qt's full Unicode case mapping; NULL stays NULL like SQLite's own.
void unicodeLower(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const int bytes = sqlite3_value_bytes16(argv[0]);
    const QString lowered = QString::fromUtf16(text, bytes / 2).toLower();
    sqlite3_result_text16(ctx, lowered.utf16(), int(lowered.size() * 2), SQLITE_TRANSIENT);
}

// SQLite counts every allocation under one process-wide mutex, which the UI thread's writes, an import's writer
// on its worker and the search reader's walks all queue on: without the counting a 100,000-item restore took
// 20.2-20.5 s instead of 22.8-24.4 s. Nothing here reads SQLite's memory statistics. Set before the first
// connection opens, as SQLite requires.
void countNoMemory() {
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
}

[[noreturn]] void throwFor(sqlite3* db, int rc) {
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw SqlError(rc & 0xff, db ? sqlite3_extended_errcode(db) : rc, message);
}

} // namespace

void Database::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Database::Database(sqlite3* db, QString path)
    : m_db(db), m_path(std::move(path)), m_damage(std::make_shared<DamageReport>()) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // A row that INSERT OR REPLACE removes runs its delete triggers like any other delete, so counts kept by
    // triggers stay right whichever way a row goes.
    sqlite3_exec(db, "PRAGMA recursive_triggers = ON", nullptr, nullptr, nullptr);
    const int rc = sqlite3_create_function_v2(db, "lower", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                                              &unicodeLower, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throwFor(db, rc);
}

Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

Database Database::open(const QString& path, Access access) {
    countNoMemory();
    sqlite3* db = nullptr;
    const int mode = access == Access::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, mode | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw SqlError(rc & 0xff, rc, message);
    }
    return Database(db, path);
}

Database Database::memory() {
    countNoMemory();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        throw SqlError(rc, rc, QStringLiteral("cannot open an in-memory database"));
    }
    return Database(db, QStringLiteral(":memory:"));
}

void Database::exec(const QString& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db.get(), sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        noteFailure(rc);
        throw SqlError(rc & 0xff, sqlite3_extended_errcode(m_db.get()), message);
    }
}

Statement Database::prepare(const QString& sql) { return Statement(m_db.get(), sql, m_damage); }

void Database::fail(int rc) const {
    noteFailure(rc);
    throwFor(m_db.get(), rc);
}

std::optional<Database::Head> Database::readHead(const char* table, const char* column, qint64 rowId, int maxBytes) {
    sqlite3_blob* opened = nullptr;
    const int rc = sqlite3_blob_open(m_db.get(), "main", table, column, rowId, 0, &opened);
    const std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)> blob(opened, &sqlite3_blob_close);
    // A plain error is a row that is gone or a NULL value; anything else is a failure of the store.
    if (rc == SQLITE_ERROR) return std::nullopt;
    if (rc != SQLITE_OK) fail(rc);
    Head head;
    head.size = sqlite3_blob_bytes(blob.get());
    head.bytes.resize(qsizetype(std::min<qint64>(head.size, std::max(maxBytes, 0))));
    if (const int read = sqlite3_blob_read(blob.get(), head.bytes.data(), int(head.bytes.size()), 0); read != SQLITE_OK)
        fail(read);
    return head;
}

void Database::setDamageReport(std::function<void()> report) {
    if (m_damage) m_damage->set(std::move(report));
}

void Database::noteFailure(int rc) const {
    if (m_damage) m_damage->note(rc);
}

qint64 Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db.get()); }

int Database::changes() const { return sqlite3_changes(m_db.get()); }

void Database::interrupt() const { sqlite3_interrupt(m_db.get()); }

void Database::releaseCache() { sqlite3_db_release_memory(m_db.get()); }

bool Database::inTransaction() const { return sqlite3_get_autocommit(m_db.get()) == 0; }

int Database::userVersion() {
    Statement st = prepare(QStringLiteral("PRAGMA user_version"));
    return st.step() ? st.int32(0) : 0;
}

void Database::setUserVersion(int version) {
    // PRAGMA takes no parameters; the value is an integer we produce, never user text.
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

void Database::begin() { exec(QStringLiteral("BEGIN IMMEDIATE")); }

Transaction::Transaction(Database& db) : m_db(db) { m_db.begin(); }

Transaction::~Transaction() {
    if (!m_open) return;
    try {
        // SQLite may already have rolled back (for example after SQLITE_FULL); ROLLBACK then fails, harmlessly.
        if (m_db.inTransaction()) m_db.exec(QStringLiteral("ROLLBACK"));
    } catch (const SqlError&) {
    }
}

void Transaction::commit() {
    m_db.exec(QStringLiteral("COMMIT"));
    m_open = false;
}

} // namespace tesra::sql
