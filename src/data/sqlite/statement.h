#pragma once

#include "data/sqlite/sql_error.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace tesra::sql {

class DamageReport;

// A prepared statement, reusable across rows: bind, step through the rows, reset, bind again. Values
// always reach SQLite as bound parameters. Indices of bind() are 1-based as in SQL ("?1"); column indices
// of the getters are 0-based. Errors throw SqlError.
class Statement {
public:
    // `damage` hears of every failure of the statement that a damaged page caused (see DamageReport).
    Statement(sqlite3* db, const QString& sql, std::shared_ptr<const DamageReport> damage = {});
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;
    ~Statement() = default;

    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, bool value);
    Statement& bind(int index, int value);
    Statement& bind(int index, qint64 value);
    Statement& bind(int index, double value);
    // Texts of at least this many UTF-16 units are handed to SQLite without a copy.
    static constexpr qsizetype kHandedOverChars = 64 * 1024;

    Statement& bind(int index, const QString& value); // bound as UTF-8 text; a null QString binds ""
    Statement& bind(int index, const char* value) { return bind(index, QString::fromUtf8(value)); }
    Statement& bind(int index, const QByteArray& value); // bound as a blob
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind(index, nullptr);
    }
    // Binds by name (":name", "@name" or "$name" as written in the SQL).
    template <typename T>
    Statement& bind(const char* name, const T& value) {
        return bind(parameterIndex(name), value);
    }
    [[nodiscard]] int parameterIndex(const char* name) const;

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows (steps it to the end) and resets it for reuse.
    void run();
    // Resets the statement and clears its bindings, ready for the next row.
    Statement& reset();

    [[nodiscard]] int columnCount() const;
    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] qint64 int64(int column) const;
    [[nodiscard]] int int32(int column) const { return int(int64(column)); }
    [[nodiscard]] bool boolean(int column) const { return int64(column) != 0; }
    [[nodiscard]] double real(int column) const;
    [[nodiscard]] QString text(int column) const;
    [[nodiscard]] QByteArray blob(int column) const;
    [[nodiscard]] std::optional<QString> optText(int column) const;
    [[nodiscard]] std::optional<qint64> optInt64(int column) const;
    [[nodiscard]] std::optional<double> optReal(int column) const;

private:
    struct Finalize {
        void operator()(sqlite3_stmt* stmt) const;
    };
    [[noreturn]] void fail(int rc) const;
    void check(int rc) const;
    sqlite3* m_db;
    std::shared_ptr<const DamageReport> m_damage;
    std::unique_ptr<sqlite3_stmt, Finalize> m_stmt;
};

} // namespace tesra::sql
