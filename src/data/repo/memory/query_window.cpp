#include "data/repo/memory/query_window.h"

#include "data/repo/memory/list_ops.h"

namespace tesra::repo {

void QueryWindow::setQuery(QString text, models::Scope scope, std::optional<qint64> from, std::optional<qint64> to,
                           models::SortMode sort) {
    m_text = std::move(text);
    m_scope = scope;
    m_from = from;
    m_to = to;
    m_sort = sort;
    m_visibleCount = kPage;
    m_matches.reset();
}

QList<models::Tesra> QueryWindow::matches() const {
    QList<models::Tesra> source = m_source();
    if (!m_matches || !source.isSharedWith(m_filtered)) {
        m_matches = filterTesras(source, m_text, m_scope, m_from, m_to, m_sort);
        m_filtered = std::move(source);
    }
    return *m_matches;
}

QList<models::Tesra> QueryWindow::visible() const {
    QList<models::Tesra> all = matches();
    if (all.size() > m_visibleCount) all.resize(m_visibleCount);
    return all;
}

} // namespace tesra::repo
