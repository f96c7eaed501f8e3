#pragma once

#include "data/sqlite/sql_error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

namespace tesra::sql {

class DamageReport;
class Statement;

// One SQLite connection (RAII). Every connection gets a Unicode-aware lower(): SQLite's own folds ASCII
// only, and tag matching must treat "Éclair" and "éclair" alike.
class Database {
public:
    enum class Access { readWrite, readOnly };
    // Opens the database file, creating it when missing unless read-only; throws SqlError when it cannot be
    // opened.
    static Database open(const QString& path, Access access = Access::readWrite);
    // A private in-memory database.
    static Database memory();

    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    // Runs one or more statements without parameters (schema, pragmas). Throws SqlError.
    void exec(const QString& sql);
    // A prepared statement on this connection. Throws SqlError when the SQL does not compile.
    [[nodiscard]] Statement prepare(const QString& sql);

    // The beginning of a long value: at most `maxBytes` bytes of the text or blob in `column` of row `rowId` of
    // `table`, and the value's whole length, read without the rest of it (incremental blob I/O). A statement hands
    // over no part of a value before it has read all of its pages. None when the row is gone or the value is
    // NULL. `table` and `column` are our own names. Throws SqlError.
    struct Head {
        QByteArray bytes;
        qint64 size = 0;
    };
    [[nodiscard]] std::optional<Head> readHead(const char* table, const char* column, qint64 rowId, int maxBytes);

    // Called, on the thread that ran it, each time a statement of this connection fails on a damaged page
    // (SQLITE_CORRUPT), before the error is thrown; statements prepared before it was set report too.
    void setDamageReport(std::function<void()> report);
    // Passes the result code of a failed call made on the raw handle to the damage report.
    void noteFailure(int rc) const;

    [[nodiscard]] qint64 lastInsertRowId() const;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    [[nodiscard]] int changes() const;
    [[nodiscard]] bool inTransaction() const;
    // Begins a transaction the way Transaction explains.
    void begin();
    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] sqlite3* handle() const { return m_db.get(); }
    // Makes the statements running on this connection stop with SQLITE_INTERRUPT; callable from any thread.
    void interrupt() const;
    // Frees the cached pages no statement holds.
    void releaseCache();

    // PRAGMA user_version.
    [[nodiscard]] int userVersion();
    void setUserVersion(int version);

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    Database(sqlite3* db, QString path);
    [[noreturn]] void fail(int rc) const;
    std::unique_ptr<sqlite3, Close> m_db;
    QString m_path;
    std::shared_ptr<DamageReport> m_damage;
};

} // namespace tesra::sql
