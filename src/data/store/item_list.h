#pragma once

#include "models/tesra.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace tesra::sql {
class Statement;
}

namespace tesra::store {

// "SELECT <every item column> FROM tesras " followed by `rest`, for queries that answer with whole items.
[[nodiscard]] QByteArray selectItemsSql(const char* rest);
// The items of every remaining row of a statement built with selectItemsSql.
[[nodiscard]] QList<models::Tesra> itemsOf(sql::Statement& statement);
// The first column of every remaining row, as text (uid lists).
[[nodiscard]] QStringList textsOf(sql::Statement& statement);

} // namespace tesra::store
