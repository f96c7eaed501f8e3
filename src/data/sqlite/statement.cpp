/*
 * Compiles one SQL statement, binds values to its parameters, steps through its rows and converts
 * their columns to Qt types. A failed compile, bind or step ends in fail(), which tells the damage
 * report before it throws SqlError. Parameters count from 1, columns from 0. Columns hold values
 * only after step() has returned true, and a statement that stopped on a row needs reset() before
 * it can be bound again.
 */
#include "data/sqlite/statement.h"

#include "data/sqlite/damage_report.h"

#include <QStringEncoder>

#include <sqlite3.h>

namespace tesra::sql {

void Statement::Finalize::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

Statement::Statement(sqlite3* db, const QString& sql, std::shared_ptr<const DamageReport> damage)
    : m_db(db), m_damage(std::move(damage)) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc =
        sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    m_stmt.reset(stmt);
    if (rc != SQLITE_OK) fail(rc);
}

// The low byte of an extended code is its primary code: 267 (SQLITE_CORRUPT_VTAB) & 0xff gives 11,
// SQLITE_CORRUPT.
void Statement::fail(int rc) const {
    if (m_damage) m_damage->note(rc);
    throw SqlError(rc & 0xff, sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)));
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) fail(rc);
}

Statement& Statement::bind(int index, std::nullptr_t) {
    check(sqlite3_bind_null(m_stmt.get(), index));
    return *this;
}

Statement& Statement::bind(int index, bool value) { return bind(index, qint64(value ? 1 : 0)); }

Statement& Statement::bind(int index, int value) { return bind(index, qint64(value)); }

Statement& Statement::bind(int index, qint64 value) {
    check(sqlite3_bind_int64(m_stmt.get(), index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check(sqlite3_bind_double(m_stmt.get(), index, value));
    return *this;
}

Statement& Statement::bind(int index, const QString& value) {
    if (value.size() >= kHandedOverChars) {
        // Encoded straight into memory SQLite takes over, rather than encoded and then copied by SQLite: a copied
        // text near the item limit is a hundred megabytes each way. A lone surrogate is written as toUtf8 writes
        // it (one '?') on the path below, so such a text takes that path.
        QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        // When the allocation fails, the copying path below is tried instead.
        if (auto* bytes = static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(encoder.requiredSpace(value.size()))))) {
            const char* end = encoder.appendToBuffer(bytes, value);
            if (!encoder.hasError()) {
                // SQLite frees the bytes itself, even when the bind fails.
                check(sqlite3_bind_text64(m_stmt.get(), index, bytes, sqlite3_uint64(end - bytes), sqlite3_free,
                                          SQLITE_UTF8));
                return *this;
            }
            // The buffer was not handed to SQLite on this path, so it is freed here.
            sqlite3_free(bytes);
        }
    }
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed on return.
    check(sqlite3_bind_text64(m_stmt.get(), index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& value) {
    // A null QByteArray would bind SQL NULL; a blob column expects an (empty) blob instead.
    static const char empty = 0;
    check(sqlite3_bind_blob64(m_stmt.get(), index, value.isNull() ? &empty : value.constData(),
                              sqlite3_uint64(value.size()), SQLITE_TRANSIENT));
    return *this;
}

// SQLite matches the name with its prefix, as in ":id", and answers 0 when there is no such
// parameter.
int Statement::parameterIndex(const char* name) const {
    const int index = sqlite3_bind_parameter_index(m_stmt.get(), name);
    if (index == 0)
        throw SqlError(SQLITE_RANGE, SQLITE_RANGE, QStringLiteral("no parameter %1").arg(QLatin1String(name)));
    return index;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Reset so the statement can be reused after the caller handled the error.
    sqlite3_reset(m_stmt.get());
    // The reset leaves the step's error on the connection, so fail() still reads the right
    // message.
    fail(rc);
}

// Discards the rows, then ends the execution so that it holds no read lock. The bindings stay for
// another run, unlike after reset().
void Statement::run() {
    while (step()) {
    }
    sqlite3_reset(m_stmt.get());
}

Statement& Statement::reset() {
    sqlite3_reset(m_stmt.get());
    // sqlite3_reset keeps the bound values; clearing them makes a parameter that is not bound
    // again NULL rather than its previous value.
    sqlite3_clear_bindings(m_stmt.get());
    return *this;
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt.get()); }

bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL; }

qint64 Statement::int64(int column) const { return sqlite3_column_int64(m_stmt.get(), column); }

double Statement::real(int column) const { return sqlite3_column_double(m_stmt.get(), column); }

QString Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), column));
    // The size is asked after the text, because sqlite3_column_text may convert the value to UTF-8
    // and so change its length.
    const int size = sqlite3_column_bytes(m_stmt.get(), column);
    return data ? QString::fromUtf8(data, size) : QString();
}

// SQLite returns a null pointer for a zero-length blob too, so both that and NULL give a null
// QByteArray; isNull() tells them apart.
QByteArray Statement::blob(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt.get(), column));
    const int size = sqlite3_column_bytes(m_stmt.get(), column);
    return data ? QByteArray(data, size) : QByteArray();
}

std::optional<QString> Statement::optText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

// The NULL test comes first because SQLite reads NULL as 0, which would look like a stored zero.
std::optional<qint64> Statement::optInt64(int column) const {
    if (isNull(column)) return std::nullopt;
    return int64(column);
}

std::optional<double> Statement::optReal(int column) const {
    if (isNull(column)) return std::nullopt;
    return real(column);
}

} // namespace tesra::sql
