#pragma once

#include "models/scope.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tesra::sql {
class Database;
class Statement;
} // namespace tesra::sql

// Pieces of the search statements: conditions with the values bound to their placeholders, in the order the
// placeholders appear.
namespace tesra::search::detail {

// A bound value: a number or a text.
struct SqlValue {
    SqlValue(qint64 value) : number(value), isNumber(true) {}
    SqlValue(QString value) : text(std::move(value)) {}

    qint64 number = 0;
    bool isNumber = false;
    QString text;
};

struct Conditions {
    QStringList sql;
    QList<SqlValue> values;

    void add(const QString& condition, const QList<SqlValue>& bound = {});
    void append(const Conditions& other);
    [[nodiscard]] bool isEmpty() const { return sql.isEmpty(); }
    // "AND " and the conditions joined by " AND ", or nothing.
    [[nodiscard]] QString andClause() const;
    [[nodiscard]] QString joined() const { return sql.join(QStringLiteral(" AND ")); }
};

// An item carries the tag when either of its lists holds it; the tag pattern is bound twice.
inline constexpr const char* kItemTagTest =
    "(lower(r.tags) LIKE ? ESCAPE '\\' OR lower(r.user_tags) LIKE ? ESCAPE '\\')";

// "AND r.held_by IS NULL", and only kept items in the vault scope.
[[nodiscard]] QString scopeClause(models::Scope scope);
// column >= from (inclusive) and column < to (exclusive), each only when given.
[[nodiscard]] Conditions dateConds(std::optional<qint64> from, std::optional<qint64> to, const QString& column);
// One tag condition per tag; all must hold.
[[nodiscard]] Conditions tagConditions(const QStringList& tags);

// A uid list as one bound JSON array, read back by "SELECT value FROM json_each(?)": however long the list,
// the statement never runs into SQLite's limit on placeholders.
inline constexpr const char* kUidListSelect = "(SELECT value FROM json_each(?))";
[[nodiscard]] QString uidListJson(const QStringList& uids);

// Whether any item row is held for another account (a lookup in the partial index of held rows). Without
// held rows, a search over all items with no filter and no date may answer from the full-text index alone.
[[nodiscard]] bool anyHeld(sql::Database& db);

void bindAll(sql::Statement& statement, const QList<SqlValue>& values, int first = 1);

} // namespace tesra::search::detail
