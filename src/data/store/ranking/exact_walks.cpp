/*
 * Holds recent walks in a list that is valid for one connection state. A lookup comes first, as it
 * moves the list to the current state; the walk kept afterwards is filed under that state.
 */
#include "data/store/ranking/exact_walks.h"

#include "data/store/ranking/newest_first.h"

namespace tesra::store {

const ExactWalks::Hits* ExactWalks::find(const ConnectionState& state, const QList<QByteArray>& tokens,
                                         const std::vector<double>& weights) {
    if (!(state == m_state)) {
        m_walks.clear();
        m_state = state;
    }
    for (const Walk& walked : m_walks) {
        if (walked.tokens == tokens && walked.weights == weights) return &walked.hits;
    }
    return nullptr;
}

const ExactWalks::Hits& ExactWalks::keep(QList<QByteArray> tokens, std::vector<double> weights, Hits hits) {
    m_walks.insert(m_walks.begin(),
                   Walk{.tokens = std::move(tokens), .weights = std::move(weights), .hits = std::move(hits)});
    // Two walks of 40,000 rows exceed kMostRows, so the older goes.
    dropOldestBeyond(m_walks, kKept, kMostRows, [](const Walk& walk) { return walk.hits.size(); });
    // Refers into the list: the next keep, or a find in another state, invalidates it.
    return m_walks.front().hits;
}

} // namespace tesra::store
