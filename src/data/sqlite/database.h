#pragma once

#include "data/sqlite/sql_error.h"

#include <QString>

#include <memory>

struct sqlite3;

namespace tesra::sql {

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

    // PRAGMA user_version.
    [[nodiscard]] int userVersion();
    void setUserVersion(int version);

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    Database(sqlite3* db, QString path);
    std::unique_ptr<sqlite3, Close> m_db;
    QString m_path;
};

} // namespace tesra::sql
