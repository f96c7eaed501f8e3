#include "data/store/ranking/tie_memory.h"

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
    std::erase_if(m_kept, [&tied](const Kept& kept) { return kept.tied == tied; });
    m_kept.insert(m_kept.begin(), Kept{.tied = std::move(tied), .needed = needed, .newest = std::move(newest)});
    qsizetype rows = 0;
    for (size_t i = 0; i < m_kept.size(); ++i) {
        rows += m_kept[i].tied.size();
        if (i > 0 && (i >= kKept || rows > kKeptRows)) {
            m_kept.resize(i);
            break;
        }
    }
}

} // namespace tesra::store
