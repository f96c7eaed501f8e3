#include "data/store/ranking/page_candidates.h"

#include <algorithm>
#include <functional>

namespace tesra::store {
namespace {

// What "within a hair" is: far more than a last bit, far less than any two hit counts or lengths apart.
constexpr double kSlack = 1e-9;

// Kept rows are pruned to those that can still make the page once they are this many per row of the page (or
// twice what the last pruning left).
constexpr size_t kPruneAtPerRow = 8;

} // namespace

void PageCandidates::offer(const PhraseCells::Hit& hit, const bm25::Totals& totals) {
    const double saturation = bm25::saturation(hit.f, double(hit.d), totals);
    const auto lowestFirst = std::greater<double>();
    if (m_best.size() < m_limit) {
        m_best.push_back(saturation);
        std::push_heap(m_best.begin(), m_best.end(), lowestFirst);
    } else if (saturation > m_best.front()) {
        std::pop_heap(m_best.begin(), m_best.end(), lowestFirst);
        m_best.back() = saturation;
        std::push_heap(m_best.begin(), m_best.end(), lowestFirst);
    } else if (saturation < m_best.front() * (1 - kSlack)) {
        return;
    }
    m_hits.push_back(hit);
    if (m_hits.size() >= std::max(m_pruneAt, kPruneAtPerRow * m_limit + 16)) prune(totals);
}

void PageCandidates::prune(const bm25::Totals& totals) {
    if (m_best.size() == m_limit) {
        const double least = m_best.front() * (1 - kSlack);
        std::erase_if(m_hits, [&](const PhraseCells::Hit& hit) {
            return bm25::saturation(hit.f, double(hit.d), totals) < least;
        });
    }
    m_pruneAt = 2 * m_hits.size();
}

} // namespace tesra::store
