#include "data/store/ranking/phrase_cells.h"

#include "util/memory/page_allocator.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace tesra::store {
namespace {

// Rows added one by one wait unpacked up to this many: each packing rewrites every row.
constexpr size_t kLooseRows = 1024;

// Rows taken out are marked in a bitmap over their span up to this many rowids wide (2 MiB).
constexpr quint32 kMaxSpanBits = 1u << 24;

// Cell order: f descending, then d ascending.
bool cellBefore(double f, qint32 d, double otherF, qint32 otherD) { return f != otherF ? f > otherF : d < otherD; }

// Bucket sorting serves up to this many distinct hit counts and lengths below 2^24 (the key's bits).
constexpr size_t kMaxCounts = 255;
constexpr qint32 kMaxKeyedLength = (1 << 24) - 1;

// The rows' places in cell order (f descending, then d ascending) by four passes of a byte-wise counting sort
// over each row's key (f's rank, then d): linear in the rows, where comparing them took a tenth of learning a
// prefix that matches most items. None when a key does not fit.
// Scratch as large as the rows, dropped once the cells are packed.
template <typename T>
using Scratch = std::vector<T, PageAllocator<T>>;

std::optional<Scratch<quint32>> cellOrder(std::span<const PhraseCells::Hit> hits) {
    // The distinct hit counts, in order of first sight, and each row's.
    std::vector<double> counts;
    Scratch<quint8> countOf(hits.size());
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
    Scratch<quint64> keyed(hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        keyed[i] = (quint64((rank[countOf[i]] << 24) | quint32(hits[i].d)) << 32) | quint64(i);
    Scratch<quint64> scratch(hits.size());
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
    Scratch<quint32> order(hits.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        order[i] = quint32(keyed[i] & 0xffffffffu);
    return order;
}

} // namespace

struct PhraseCells::Packer {
    PhraseCells& into;
    // Built in scratch, then copied to arrays of their final size: the cells stay for the connection's life.
    Scratch<double> counts;
    Scratch<quint32> groupEnds;
    Scratch<qint32> lengths;
    Scratch<quint32> cellEnds;
    Scratch<quint8> bytes;
    qint64 rows = 0;

    // Takes the cell's rows in any order (and leaves them sorted); an empty cell is left out.
    void cell(double f, qint32 d, std::vector<quint32>& cellRows) {
        if (cellRows.empty()) return;
        if (!std::is_sorted(cellRows.begin(), cellRows.end())) std::sort(cellRows.begin(), cellRows.end());
        if (counts.empty() || counts.back() != f) {
            counts.push_back(f);
            groupEnds.push_back(0);
        }
        lengths.push_back(d);
        quint32 previous = 0;
        for (const quint32 row : cellRows) {
            quint32 gap = row - previous;
            previous = row;
            for (; gap >= 0x80; gap >>= 7)
                bytes.push_back(quint8(gap | 0x80));
            bytes.push_back(quint8(gap));
        }
        cellEnds.push_back(quint32(bytes.size()));
        groupEnds.back() = quint32(lengths.size());
        rows += qint64(cellRows.size());
    }

    void finish() {
        into.m_counts.assign(counts.begin(), counts.end());
        into.m_groupEnds.assign(groupEnds.begin(), groupEnds.end());
        into.m_lengths.assign(lengths.begin(), lengths.end());
        into.m_cellEnds.assign(cellEnds.begin(), cellEnds.end());
        into.m_bytes.assign(bytes.begin(), bytes.end());
        into.m_packedRows = rows;
    }
};

PhraseCells PhraseCells::of(Hits hits) { return packed(hits); }

PhraseCells PhraseCells::of(std::vector<Hit> hits) { return packed(hits); }

PhraseCells PhraseCells::packed(std::span<Hit> hits) {
    std::optional<Scratch<quint32>> order = cellOrder(hits);
    if (!order) {
        std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return cellBefore(a.f, a.d, b.f, b.d); });
        order.emplace(hits.size());
        for (size_t i = 0; i < hits.size(); ++i)
            (*order)[i] = quint32(i);
    }
    PhraseCells cells;
    Packer packer{cells};
    // Most gaps take one byte.
    packer.bytes.reserve(hits.size());
    std::vector<quint32> rows;
    // One cell per run of equal (f, d).
    for (size_t start = 0; start < order->size();) {
        const Hit& first = hits[(*order)[start]];
        size_t end = start + 1;
        while (end < order->size() && hits[(*order)[end]].f == first.f && hits[(*order)[end]].d == first.d)
            ++end;
        rows.clear();
        for (size_t i = start; i < end; ++i)
            rows.push_back(hits[(*order)[i]].row);
        packer.cell(first.f, first.d, rows);
        start = end;
    }
    packer.finish();
    return cells;
}

template <typename Dropped>
void PhraseCells::repack(const Dropped& dropped) {
    PhraseCells packed;
    Packer packer{packed};
    packer.bytes.reserve(m_bytes.size() + m_loose.size());
    std::vector<quint32> rows;
    size_t loose = 0;
    // The loose rows of one cell, from `loose` on, into `rows`.
    const auto takeLoose = [&](double f, qint32 d) {
        for (; loose < m_loose.size() && m_loose[loose].f == f && m_loose[loose].d == d; ++loose) {
            if (!dropped(m_loose[loose].row)) rows.push_back(m_loose[loose].row);
        }
    };
    for (size_t group = 0; group < m_counts.size(); ++group) {
        const double f = m_counts[group];
        for (quint32 cell = groupBegin(group); cell < m_groupEnds[group]; ++cell) {
            const qint32 d = m_lengths[cell];
            while (loose < m_loose.size() && cellBefore(m_loose[loose].f, m_loose[loose].d, f, d)) {
                rows.clear();
                const Hit& first = m_loose[loose];
                takeLoose(first.f, first.d);
                packer.cell(first.f, first.d, rows);
            }
            rows.clear();
            forEachPacked(cell, [&](quint32 row) {
                if (!dropped(row)) rows.push_back(row);
            });
            takeLoose(f, d);
            packer.cell(f, d, rows);
        }
    }
    while (loose < m_loose.size()) {
        rows.clear();
        const Hit& first = m_loose[loose];
        takeLoose(first.f, first.d);
        packer.cell(first.f, first.d, rows);
    }
    packer.finish();
    *this = std::move(packed);
}

void PhraseCells::add(const Hit& hit) {
    const auto at = std::upper_bound(m_loose.begin(), m_loose.end(), hit,
                                     [](const Hit& a, const Hit& b) { return cellBefore(a.f, a.d, b.f, b.d); });
    m_loose.insert(at, hit);
    if (m_loose.size() > kLooseRows) repack([](quint32) { return false; });
}

void PhraseCells::remove(const std::vector<quint32>& rows) {
    if (rows.empty()) return;
    // The scan tests every row of every cell: a bit per rowid over the span of those asked for, unless the span
    // is too wide for one (then a search of them, sorted).
    const auto [lowest, highest] = std::minmax_element(rows.begin(), rows.end());
    std::vector<bool> inSpan;
    std::vector<quint32> sorted;
    if (*highest - *lowest < kMaxSpanBits) {
        inSpan.resize(size_t(*highest - *lowest) + 1);
        for (const quint32 row : rows)
            inSpan[row - *lowest] = true;
    } else {
        sorted = rows;
        std::sort(sorted.begin(), sorted.end());
    }
    const quint32 first = *lowest;
    const auto isWanted = [&](quint32 row) {
        if (!inSpan.empty()) return row >= first && row - first < inSpan.size() && inSpan[row - first];
        return std::binary_search(sorted.begin(), sorted.end(), row);
    };
    // Packed rows are rewritten only when one of them goes.
    bool packedHeld = false;
    for (quint32 cell = 0; cell < m_lengths.size() && !packedHeld; ++cell)
        forEachPacked(cell, [&](quint32 row) { packedHeld = packedHeld || isWanted(row); });
    if (packedHeld)
        repack(isWanted);
    else
        std::erase_if(m_loose, [&isWanted](const Hit& hit) { return isWanted(hit.row); });
}

qint64 PhraseCells::cellCount() const {
    qint64 count = qint64(m_lengths.size());
    for (size_t at = 0; at < m_loose.size(); ++at) {
        const Hit& hit = m_loose[at];
        if (at > 0 && m_loose[at - 1].f == hit.f && m_loose[at - 1].d == hit.d) continue;
        const auto group = std::lower_bound(m_counts.begin(), m_counts.end(), hit.f, std::greater<>());
        if (group == m_counts.end() || *group != hit.f) {
            ++count;
            continue;
        }
        const size_t g = size_t(group - m_counts.begin());
        const auto first = m_lengths.begin() + groupBegin(g);
        const auto last = m_lengths.begin() + m_groupEnds[g];
        if (!std::binary_search(first, last, hit.d)) ++count;
    }
    return count;
}

qint64 PhraseCells::bytes() const {
    return qint64(m_counts.capacity() * sizeof(double) + m_groupEnds.capacity() * sizeof(quint32) +
                  m_lengths.capacity() * sizeof(qint32) + m_cellEnds.capacity() * sizeof(quint32) + m_bytes.capacity() +
                  m_loose.capacity() * sizeof(Hit));
}

} // namespace tesra::store
