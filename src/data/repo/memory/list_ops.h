#pragma once

#include "data/search/query_parser.h"
#include "models/scope.h"
#include "models/sort_mode.h"
#include "models/tesra.h"

#include <QHash>
#include <QList>

#include <optional>

namespace tesra::repo {

// The search of the list-backed repositories: a plain filter, no index. Scope and date bounds first (`from`
// included, `to` excluded), then every "tag:", "kind:", "is:" and "has:" filter of the query must hold as in the
// indexed search, then every remaining word must be in its texts and shown tags, ignoring case. The result is ordered
// by creation time, oldest first only for `oldest`; items created at the same second keep their list order.
[[nodiscard]] QList<models::Tesra> filterTesras(const QList<models::Tesra>& items, const QString& query,
                                                models::Scope scope, std::optional<qint64> from,
                                                std::optional<qint64> to, models::SortMode sort);

// A query of the list filter taken apart as the indexed search parses it: its filters and its other words,
// lower-cased.
struct ListQuery {
    QList<search::QueryFilter> filters;
    QStringList words;

    [[nodiscard]] static ListQuery parse(const QString& query);
};

// What a query's words are looked for in: the item's texts and display tags, joined by blanks and lower-cased.
[[nodiscard]] QString searchHaystack(const models::Tesra& item);

// `filterTesras` with the query taken apart and, when the query has words, the haystack of each item in
// `haystacks` (same order as `items`): a list searched keystroke after keystroke lowers its texts once.
[[nodiscard]] QList<models::Tesra> filterTesras(const QList<models::Tesra>& items, const QStringList& haystacks,
                                                const ListQuery& query, models::Scope scope, std::optional<qint64> from,
                                                std::optional<qint64> to, models::SortMode sort);

// Where each uid first stands in `items`: one pass, so a long list is not searched once per item.
[[nodiscard]] QHash<QString, qsizetype> uidPositions(const QList<models::Tesra>& items);

struct TagFreq {
    QHash<QString, int> automatic;
    QHash<QString, int> user;
};

// How often each automatic and each user tag occurs, once per occurrence in an item's list.
[[nodiscard]] TagFreq tagFreqOf(const QList<models::Tesra>& items, bool vaultOnly);
// The same, with each of the user's own `customTags` among the user tags (0 when no item carries it).
[[nodiscard]] TagFreq tagFreqOf(const QList<models::Tesra>& items, bool vaultOnly, const QStringList& customTags);

// For each of `tags`, the number of items (Vault items only with `vaultOnly`) whose automatic or user tags hold
// it, ignoring letter case; tags no item carries are left out. The lists as stored: the shown tags leave out
// "secret", whose collection counts too.
[[nodiscard]] QHash<QString, int> tagCountsOf(const QList<models::Tesra>& items, const QStringList& tags,
                                              bool vaultOnly);

// Renames `oldTag` (exact match) in the user tags, or with `userTags` false in the automatic tags, of every
// item, dropping it when `newTag` is absent or empty and keeping each tag once. The updated time stays. The
// automatic "secret" tag is never renamed or removed here: it is what masks an item. Answers the number of
// items changed.
int retagInPlace(QList<models::Tesra>& items, const QString& oldTag, const std::optional<QString>& newTag,
                 bool userTags);

} // namespace tesra::repo
