#pragma once

#include "data/store/ranking/phrase_cells.h"

#include <vector>

namespace tesra::store {

// The rows of a query's relevance page, in score order, and how many rows the query matches.
struct RankedRows {
    // Up to the page's last row, with every row tied with it: the rows of one score in no particular order.
    std::vector<PhraseCells::Ranked> rows;
    qint64 matches = 0;
};

} // namespace tesra::store
