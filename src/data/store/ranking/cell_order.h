#pragma once

#include "data/store/ranking/packing_pace.h"
#include "data/store/ranking/phrase_cells.h"

#include <QtGlobal>

#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

namespace tesra::store {

// The rows in cell order (f descending, then d ascending), each as its key (f's rank, then d) above its rowid.
struct CellOrder {
    PackingScratch<quint64> rows;
    std::vector<double> countOfRank;

    // Sorts by a byte-wise counting sort of the keys, one pass per byte in which they differ: linear in the rows, where
    // comparing them took a tenth of learning a prefix that matches most items. The rows come out in the order they are
    // packed in, so packing reads them in turn instead of each from anywhere among the hits (a cache miss a row: most
    // of packing a letter of a million items). The rows of one cell keep the order they came in. None when a key does
    // not fit.
    static std::optional<CellOrder> of(std::span<const PhraseCells::Hit> hits, std::pmr::memory_resource& memory,
                                       PackingPace& pace);
};

} // namespace tesra::store
