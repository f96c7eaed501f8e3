/*
 * Builds item queries and drains a caller's statement into a list, empty when no row is left.
 */
#include "data/store/item_list.h"

#include "data/sqlite/statement.h"
#include "data/store/item_row.h"

namespace tesra::store {

QByteArray selectItemsSql(const char* rest) {
    return QByteArray("SELECT ") + item_row::readColumns() + " FROM tesras " + rest;
}

// Cells are matched to fields by position, so the statement must select readColumns() in its
// order.
QList<models::Tesra> itemsOf(sql::Statement& statement) {
    QList<models::Tesra> items;
    while (statement.step())
        items.append(item_row::itemFrom(statement));
    return items;
}

QStringList textsOf(sql::Statement& statement) {
    QStringList texts;
    while (statement.step())
        texts.append(statement.text(0));
    return texts;
}

} // namespace tesra::store
