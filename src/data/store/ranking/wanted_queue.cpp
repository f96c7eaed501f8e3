/*
 * Keeps waiting terms unique by removing a term before putting it in front, so wanting it again
 * also replaces its weights.
 */
#include "data/store/ranking/wanted_queue.h"

namespace tesra::store {

void WantedQueue::want(const QString& term, const std::vector<double>& weights) {
    done(term);
    m_wanted.insert(m_wanted.begin(), Wanted{.term = term, .weights = weights});
    if (m_wanted.size() > kMost) m_wanted.pop_back();
}

void WantedQueue::done(const QString& term) {
    std::erase_if(m_wanted, [&term](const Wanted& wanted) { return wanted.term == term; });
}

} // namespace tesra::store
