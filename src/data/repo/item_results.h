#pragma once

#include "models/scope.h"
#include "models/sort_mode.h"
#include "models/tesra.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace tesra::repo {

// The items a screen lists: the query and its result window, the whole list and the lookups. Every
// repository holds items, so all of it is owed except the two members that follow from the rest.
class ItemResults {
public:
    virtual ~ItemResults() = default;

    virtual QCoro::Task<void> setQuery(QString text, models::Scope scope, std::optional<qint64> from,
                                       std::optional<qint64> to, models::SortMode sort) = 0;
    virtual QCoro::Task<void> loadMore() = 0;
    // The window's items. A long copy's content may be only its beginning (models::Tesra::contentMayBeCut): what
    // uses the whole text asks textOf or byUid, and the operations below that take an item read it themselves.
    [[nodiscard]] virtual QList<models::Tesra> visible() const = 0;
    [[nodiscard]] virtual int matchCount() const = 0;
    [[nodiscard]] virtual bool hasMore() const = 0;
    [[nodiscard]] virtual QList<models::Tesra> all() const = 0;
    [[nodiscard]] virtual std::optional<models::Tesra> byUid(const QString& uid) const = 0;

    // How many items all() holds, counted no further than `cap` (0 for a negative cap): what the banners ask
    // ("at least 20", "at most 19") without building every item. By default counted from all(); a store
    // counts cheaper.
    [[nodiscard]] virtual int itemCountUpTo(int cap) const;
    // The item's whole content, else its file name; a repository that keeps content elsewhere, or lists items with
    // their content cut, fetches it.
    virtual QCoro::Task<std::optional<QString>> textOf(models::Tesra item);
};

// The content when the item has one, else its file name.
[[nodiscard]] std::optional<QString> textOfItem(const models::Tesra& item);

} // namespace tesra::repo
