#pragma once

#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/phrase_cells.h"

#include <vector>

namespace tesra::store {

// The rows of a one-term query that can still make a page of its best, as the rows are met in any order. A row's
// score is the term's idf (the same for every row, and not known before every row was counted) times its
// saturation, so rows rank by saturation alone; rows tied with the page's last are all kept, and so are rows
// within a hair of it (two saturations that differ in their last bit may give one score once multiplied).
class PageCandidates {
public:
    explicit PageCandidates(int limit) : m_limit(size_t(std::max(limit, 1))) {}

    void offer(const PhraseCells::Hit& hit, const bm25::Totals& totals);
    // The rows kept: every row of the page and every row tied with its last, with some that cannot make it.
    std::vector<PhraseCells::Hit> take() { return std::move(m_hits); }

private:
    void prune(const bm25::Totals& totals);

    size_t m_limit;
    std::vector<PhraseCells::Hit> m_hits;
    // The page's highest saturations so far, the lowest of them on top.
    std::vector<double> m_best;
    size_t m_pruneAt = 0;
};

} // namespace tesra::store
