#include "data/store/ranking/phrase_cells.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tesra::store {
namespace {

// Bucket sorting serves up to this many distinct hit counts and lengths below 2^24 (the key's bits).
constexpr size_t kMaxCounts = 255;
constexpr qint32 kMaxKeyedLength = (1 << 24) - 1;

// The rows' places in cell order (f descending, then d ascending) by four passes of a byte-wise counting sort
// over each row's key (f's rank, then d): linear in the rows, where comparing them took a tenth of learning a
// prefix that matches most items. None when a key does not fit.
std::optional<std::vector<quint32>> cellOrder(const std::vector<PhraseCells::Hit>& hits) {
    // The distinct hit counts, in order of first sight, and each row's.
    std::vector<double> counts;
    std::vector<quint8> countOf(hits.size());
    size_t last = 0;
    for (size_t i = 0; i < hits.size(); ++i) {
        const PhraseCells::Hit& hit = hits[i];
        if (hit.d < 0 || hit.d > kMaxKeyedLength) return std::nullopt;
        if (counts.empty() || counts[last] != hit.f) {
            last = size_t(std::find(counts.begin(), counts.end(), hit.f) - counts.begin());
            if (last == counts.size()) {
                if (counts.size() == kMaxCounts) return std::nullopt;
                counts.push_back(hit.f);
            }
        }
        countOf[i] = quint8(last);
    }
    // Ranks by f descending.
    std::vector<size_t> byF(counts.size());
    for (size_t i = 0; i < byF.size(); ++i)
        byF[i] = i;
    std::sort(byF.begin(), byF.end(), [&counts](size_t a, size_t b) { return counts[a] > counts[b]; });
    std::vector<quint32> rank(counts.size());
    for (size_t r = 0; r < byF.size(); ++r)
        rank[byF[r]] = quint32(r);
    // Key and index side by side, sorted by the key's low byte first.
    std::vector<quint64> keyed(hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        keyed[i] = (quint64((rank[countOf[i]] << 24) | quint32(hits[i].d)) << 32) | quint64(i);
    std::vector<quint64> scratch(hits.size());
    for (int shift = 32; shift < 64; shift += 8) {
        std::array<size_t, 257> start{};
        for (const quint64 k : keyed)
            ++start[((k >> shift) & 0xff) + 1];
        for (size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        for (const quint64 k : keyed)
            scratch[start[(k >> shift) & 0xff]++] = k;
        keyed.swap(scratch);
    }
    std::vector<quint32> order(hits.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        order[i] = quint32(keyed[i] & 0xffffffffu);
    return order;
}

} // namespace


std::vector<PhraseCells::Cell>::iterator PhraseCells::placeOf(double f, qint32 d) {
    return std::lower_bound(m_cells.begin(), m_cells.end(), std::pair{f, d}, [](const Cell& cell, const auto& key) {
        return cell.f != key.first ? cell.f > key.first : cell.d < key.second;
    });
}

PhraseCells PhraseCells::of(std::vector<Hit> hits) {
    std::optional<std::vector<quint32>> order = cellOrder(hits);
    if (!order) {
        std::sort(hits.begin(), hits.end(),
                  [](const Hit& a, const Hit& b) { return a.f != b.f ? a.f > b.f : a.d < b.d; });
        order.emplace(hits.size());
        for (size_t i = 0; i < hits.size(); ++i)
            (*order)[i] = quint32(i);
    }
    PhraseCells cells;
    cells.m_rows = qint64(hits.size());
    // One cell per run of equal (f, d), each sized once.
    for (size_t start = 0; start < order->size();) {
        const Hit& first = hits[(*order)[start]];
        size_t end = start + 1;
        while (end < order->size() && hits[(*order)[end]].f == first.f && hits[(*order)[end]].d == first.d)
            ++end;
        Cell cell{.f = first.f, .d = first.d, .rows = {}};
        cell.rows.reserve(end - start);
        for (size_t i = start; i < end; ++i)
            cell.rows.push_back(hits[(*order)[i]].row);
        cells.m_cells.push_back(std::move(cell));
        start = end;
    }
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
