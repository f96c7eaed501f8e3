/*
 * Remembers which rows were newest within a tie, keyed by the exact set of tied rows. Both lookup
 * and storing first compare the connection's state with the remembered one and drop everything
 * when it differs, so answers from two snapshots never mix.
 */
#include "data/store/ranking/tie_memory.h"

#include "data/store/ranking/newest_first.h"

#include <algorithm>
#include <utility>

namespace tesra::store {

std::optional<std::vector<qint64>> TieMemory::find(ConnectionState state, const QSet<qint64>& tied, size_t needed) {
    if (!(state == m_state)) {
        m_kept.clear();
        m_state = state;
        return std::nullopt;
    }
    for (const Kept& kept : m_kept) {
        // An answer for more rows also serves fewer: one kept for 50 gives its first 20 when 20
        // are needed.
        if (kept.needed < needed || kept.tied != tied) continue;
        // Newest first: the first of them are the newest of fewer.
        return std::vector<qint64>(kept.newest.begin(),
                                   kept.newest.begin() + qsizetype(std::min(needed, kept.newest.size())));
    }
    return std::nullopt;
}

void TieMemory::keep(ConnectionState state, QSet<qint64> tied, size_t needed, std::vector<qint64> newest) {
    if (!(state == m_state)) {
        m_kept.clear();
        m_state = state;
    }
    // Must run before `tied` is moved from below.
    std::erase_if(m_kept, [&tied](const Kept& kept) { return kept.tied == tied; });
    m_kept.insert(m_kept.begin(), Kept{.tied = std::move(tied), .needed = needed, .newest = std::move(newest)});
    dropOldestBeyond(m_kept, kKept, size_t(kKeptRows), [](const Kept& kept) { return kept.tied.size(); });
}

} // namespace tesra::store
