/*
 * Looks pages up by linear search in a short list ordered by last use.
 */
#include "data/store/ranking/kept_and_pages.h"

#include <algorithm>

namespace tesra::store {

const RankedRows* KeptAndPages::find(const Query& query) {
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) { return k.query == query; });
    if (kept == m_kept.end()) return nullptr;
    // Moves the found entry to the front, the others keeping their order: A B C with C found
    // becomes C A B.
    std::rotate(m_kept.begin(), kept, kept + 1);
    return &m_kept.front().page;
}

void KeptAndPages::keep(Query query, const RankedRows& page) {
    if (page.rows.size() > kMostRows) return;
    m_kept.insert(m_kept.begin(), Kept{.query = std::move(query), .page = page});
    if (m_kept.size() > kKept) m_kept.pop_back();
}

} // namespace tesra::store
