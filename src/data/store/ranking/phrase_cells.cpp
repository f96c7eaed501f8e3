#include "data/store/ranking/phrase_cells.h"

#include <algorithm>

namespace tesra::store {

std::vector<PhraseCells::Cell>::iterator PhraseCells::placeOf(double f, qint32 d) {
    return std::lower_bound(m_cells.begin(), m_cells.end(), std::pair{f, d}, [](const Cell& cell, const auto& key) {
        return cell.f != key.first ? cell.f > key.first : cell.d < key.second;
    });
}

PhraseCells PhraseCells::of(std::vector<Hit> hits) {
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.f != b.f ? a.f > b.f : a.d < b.d; });
    PhraseCells cells;
    for (const Hit& hit : hits) {
        if (cells.m_cells.empty() || cells.m_cells.back().f != hit.f || cells.m_cells.back().d != hit.d)
            cells.m_cells.push_back(Cell{.f = hit.f, .d = hit.d, .rows = {}});
        cells.m_cells.back().rows.push_back(hit.row);
    }
    cells.m_rows = qint64(hits.size());
    return cells;
}

void PhraseCells::add(const Hit& hit) {
    auto at = placeOf(hit.f, hit.d);
    if (at == m_cells.end() || at->f != hit.f || at->d != hit.d)
        at = m_cells.insert(at, Cell{.f = hit.f, .d = hit.d, .rows = {}});
    at->rows.push_back(hit.row);
    ++m_rows;
}

void PhraseCells::remove(const std::vector<quint32>& rows) {
    if (rows.empty()) return;
    // A bit per rowid up to the highest asked for: the scan tests every row of every cell.
    std::vector<bool> wanted(size_t(*std::max_element(rows.begin(), rows.end())) + 1);
    for (const quint32 row : rows)
        wanted[row] = true;
    const auto isWanted = [&wanted](quint32 row) { return row < wanted.size() && wanted[row]; };
    for (Cell& cell : m_cells) {
        const auto gone = std::remove_if(cell.rows.begin(), cell.rows.end(), isWanted);
        m_rows -= qint64(cell.rows.end() - gone);
        cell.rows.erase(gone, cell.rows.end());
    }
    std::erase_if(m_cells, [](const Cell& cell) { return cell.rows.empty(); });
}

} // namespace tesra::store
