#pragma once

#include "data/repo/memory/list_ops.h"
#include "models/scope.h"
#include "models/sort_mode.h"
#include "models/tesra.h"

#include <QList>

#include <functional>
#include <optional>

namespace tesra::repo {

// A paged view of a filtered list: the first `visibleCount` matches of the stored query. The list is asked for
// afresh on every read, so edits of the list show at once without any notification; it is filtered again only
// when it is not the list last filtered (the rows, the count and "more" of one refresh share one pass). The
// lower-cased texts of that list are kept too, so a query typed letter by letter lowers them once.
class QueryWindow {
public:
    static constexpr qint64 kPage = 50;

    explicit QueryWindow(std::function<QList<models::Tesra>()> source) : m_source(std::move(source)) {}

    // Stores the query and shows the first page again.
    void setQuery(const QString& text, models::Scope scope, std::optional<qint64> from, std::optional<qint64> to,
                  models::SortMode sort);
    // Shows one page more; answers the new visible count.
    qint64 loadMore() { return m_visibleCount += kPage; }

    [[nodiscard]] QList<models::Tesra> visible() const;
    [[nodiscard]] int matchCount() const { return int(matches().size()); }
    [[nodiscard]] bool hasMore() const { return m_visibleCount < matches().size(); }

private:
    [[nodiscard]] QList<models::Tesra> matches() const;

    std::function<QList<models::Tesra>()> m_source;
    // The list last filtered and its matches. Holding the list keeps it shared, so any edit of the source
    // detaches the source from it.
    mutable QList<models::Tesra> m_filtered;
    mutable QStringList m_haystacks; // of m_filtered, once a query with words has needed them
    mutable std::optional<QList<models::Tesra>> m_matches;
    ListQuery m_query;
    models::Scope m_scope = models::Scope::all;
    models::SortMode m_sort = models::SortMode::relevance;
    std::optional<qint64> m_from;
    std::optional<qint64> m_to;
    qint64 m_visibleCount = kPage;
};

} // namespace tesra::repo
