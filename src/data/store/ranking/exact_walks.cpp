#include "data/store/ranking/exact_walks.h"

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
    size_t rows = 0;
    for (size_t i = 0; i < m_walks.size(); ++i) {
        rows += m_walks[i].hits.size();
        if (i > 0 && (i >= kKept || rows > kMostRows)) {
            m_walks.resize(i);
            break;
        }
    }
    return m_walks.front().hits;
}

} // namespace tesra::store
