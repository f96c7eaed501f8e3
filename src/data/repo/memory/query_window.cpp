/*
 * Filters a source list by a stored query and hands out the leading matches page by page. Reads go
 * through matches(), which pulls the source afresh but filters again only after the list or the
 * query has changed. Its caches are mutable so that const readers can refresh them.
 */
#include "data/repo/memory/query_window.h"

#include "data/repo/memory/list_ops.h"

#include <utility>

namespace tesra::repo {

void QueryWindow::setQuery(const QString& text, models::Scope scope, std::optional<qint64> from,
                           std::optional<qint64> to, models::SortMode sort) {
    m_query = ListQuery::parse(text);
    m_scope = scope;
    m_from = from;
    m_to = to;
    m_sort = sort;
    m_visibleCount = kPage;
    // The haystacks stay, since they depend on the list alone and not on the query.
    m_matches.reset();
}

QList<models::Tesra> QueryWindow::matches() const {
    QList<models::Tesra> source = m_source();
    if (!source.isSharedWith(m_filtered)) {
        m_filtered = std::move(source);
        m_haystacks.clear();
        m_matches.reset();
    }
    if (!m_matches) {
        if (!m_query.words.isEmpty() && m_haystacks.size() != m_filtered.size()) {
            m_haystacks.reserve(m_filtered.size());
            // Read-only: a detached copy would no longer count as the list last filtered.
            for (const models::Tesra& item : std::as_const(m_filtered))
                m_haystacks.append(searchHaystack(item));
        }
        m_matches = filterTesras(m_filtered, m_haystacks, m_query, m_scope, m_from, m_to, m_sort);
    }
    return *m_matches;
}

QList<models::Tesra> QueryWindow::visible() const {
    QList<models::Tesra> all = matches();
    // With 120 matches and a count of 50 this keeps the first 50; the resize detaches `all`, so
    // the cached matches stay whole.
    if (all.size() > m_visibleCount) all.resize(m_visibleCount);
    return all;
}

} // namespace tesra::repo
