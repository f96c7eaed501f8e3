/*
 * Builds condition texts with ? placeholders and, beside them, the values to bind. The two lists
 * in Conditions must stay in step: the helpers add to both together, the texts are joined in list
 * order, and bindAll numbers the values in that same order.
 */
#include "data/search/sql_clauses.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/tag_pattern.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tesra::search::detail {

void Conditions::add(const QString& condition, const QList<SqlValue>& bound) {
    sql << condition;
    values << bound;
}

void Conditions::append(const Conditions& other) {
    sql << other.sql;
    values << other.values;
}

QString Conditions::andClause() const { return sql.isEmpty() ? QString() : QStringLiteral("AND ") + joined(); }

QString scopeClause(models::Scope scope) {
    return scope == models::Scope::vault ? QStringLiteral("AND r.held_by IS NULL AND r.promoted = 1")
                                         : QStringLiteral("AND r.held_by IS NULL");
}

// The column name becomes part of the SQL text, since a placeholder cannot stand for a column;
// only the bounds are bound.
Conditions dateConds(std::optional<qint64> from, std::optional<qint64> to, const QString& column) {
    Conditions conditions;
    if (from) conditions.add(column + QStringLiteral(" >= ?"), {*from});
    if (to) conditions.add(column + QStringLiteral(" < ?"), {*to});
    return conditions;
}

Conditions tagConditions(const QStringList& tags) {
    Conditions conditions;
    for (const QString& tag : tags) {
        const QString pattern = store::tagLike(tag);
        conditions.add(QString::fromLatin1(kItemTagTest), {pattern, pattern});
    }
    return conditions;
}

QString uidListJson(const QStringList& uids) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(uids)).toJson(QJsonDocument::Compact));
}

bool anyHeld(sql::Database& db) {
    sql::Statement st = db.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tesras WHERE held_by IS NOT NULL)"));
    // EXISTS yields one row holding 0 or 1; a step that gives no row counts as nothing held.
    return st.step() && st.boolean(0);
}

void bindAll(sql::Statement& statement, const QList<SqlValue>& values, int first) {
    // A statement with placeholders of its own before these passes the number of the next free one
    // as first.
    int index = first;
    for (const SqlValue& value : values) {
        if (value.isNumber)
            statement.bind(index++, value.number);
        else
            statement.bind(index++, value.text);
    }
}

} // namespace tesra::search::detail
