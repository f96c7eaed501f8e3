#pragma once

#include "data/store/item_row.h"
#include "models/scope.h"
#include "models/tesra.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace tesra::store {
class TesraDb;
}

namespace tesra::search {

// The store's SQL search behind the result window: a typed query (words, "phrases", -exclusions, tag:,
// kind:, is:, has:) over the items that are not held, in one scope and an optional [from, to) range of
// creation times (epoch seconds).
//
// Words match as prefixes in the full-text index; when the query finds nothing, it is retried with the words
// run together ("pass word" finds "password"), then with tag synonyms, then with any word instead of all.
// When the full-text path fails in SQLite, the query is answered by substring matching instead (date order).
//
// queryPage and countMatching run the same translation and the same retries, so the count always describes
// the page. Errors other than those of the full-text path propagate (sql::SqlError).

// The first `limit` matches: by bm25 relevance then newest when `byRelevance`, else by creation time (oldest
// first when `oldestFirst`). Queries made only of filters are always in date order.
[[nodiscard]] QList<models::Tesra> queryPage(store::TesraDb& db, const QString& query, models::Scope scope, int limit,
                                             bool byRelevance, std::optional<qint64> from = std::nullopt,
                                             std::optional<qint64> to = std::nullopt, bool oldestFirst = false);

// How many items the same query matches.
[[nodiscard]] int countMatching(store::TesraDb& db, const QString& query, models::Scope scope,
                                std::optional<qint64> from = std::nullopt, std::optional<qint64> to = std::nullopt);

// queryPage and countMatching of the same arguments at once: a page ranked on the full-text index counts its
// matches while it scores them, and no second pass counts them again. `form` says how the items are handed over
// (a result window lists them).
struct PageAndCount {
    QList<models::Tesra> items;
    int count = 0;
};
[[nodiscard]] PageAndCount pageAndCount(store::TesraDb& db, const QString& query, models::Scope scope, int limit,
                                        bool byRelevance, std::optional<qint64> from = std::nullopt,
                                        std::optional<qint64> to = std::nullopt, bool oldestFirst = false,
                                        store::item_row::ItemForm form = store::item_row::ItemForm::whole);

// The full-text columns' weights the relevance order ranks with (uid, named, body, aux, tags), as the store's
// memory of short prefixes must be given them.
[[nodiscard]] const std::vector<double>& relevanceWeights();

} // namespace tesra::search
