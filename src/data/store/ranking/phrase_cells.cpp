#include "data/store/ranking/phrase_cells.h"

#include "data/store/ranking/cell_order.h"
#include "data/store/ranking/packing_pace.h"
#include "data/store/ranking/rice_gaps.h"

#include <algorithm>
#include <bit>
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

} // namespace

struct PhraseCells::Packer {
    PhraseCells& into;
    // Above every row packed.
    quint64 span = 0;
    std::pmr::memory_resource* memory = std::pmr::new_delete_resource();
    // Built in scratch, then copied to arrays of their final size: the cells stay for the connection's life.
    PackingScratch<double> counts{memory};
    PackingScratch<quint32> groupHeads{memory};
    PackingScratch<quint64> groupBits{memory};
    PackingScratch<quint8> heads{memory};
    PackingScratch<quint64> bits{memory};
    RiceWriter<PackingScratch<quint64>> writer{bits};
    qint32 lastD = 0;
    qint64 rows = 0;
    qint64 cells = 0;

    // Takes the cell's rows in any order (and leaves them sorted); an empty cell is left out.
    void cell(double f, qint32 d, std::span<quint32> cellRows) {
        if (cellRows.empty()) return;
        if (!std::is_sorted(cellRows.begin(), cellRows.end())) std::sort(cellRows.begin(), cellRows.end());
        if (counts.empty() || counts.back() != f) {
            counts.push_back(f);
            groupHeads.push_back(quint32(heads.size()));
            groupBits.push_back(writer.position());
            lastD = 0;
        }
        const qint64 step = qint64(d) - qint64(lastD);
        varint((quint64(step) << 1) ^ quint64(step >> 63));
        varint(cellRows.size());
        lastD = d;
        const int b = riceBits(span, cellRows.size());
        quint32 previous = 0;
        for (const quint32 row : cellRows) {
            writer.gap(row - previous, b);
            previous = row;
        }
        rows += qint64(cellRows.size());
        ++cells;
    }

    // Room for the rows' codes, reserved before any is written (with pages that stay untouched until used): a
    // cell of k rows over a span of n takes at most k (log2(n / k) + 3) bits. Growing would copy the codes each time.
    void reserveFor(size_t rowCount) { bits.reserve(rowCount * size_t(std::bit_width(span) + 3) / 64 + 2); }

    void finish(PackingPace& pace) {
        groupHeads.push_back(quint32(heads.size()));
        into.m_counts.assign(counts.begin(), counts.end());
        into.m_groupHeads.assign(groupHeads.begin(), groupHeads.end());
        into.m_groupBits.assign(groupBits.begin(), groupBits.end());
        pace.copy(heads, into.m_heads);
        pace.copy(bits, into.m_bits);
        into.m_span = span;
        into.m_packedRows = rows;
        into.m_packedCells = cells;
    }

private:
    void varint(quint64 value) {
        for (; value >= 0x80; value >>= 7)
            heads.push_back(quint8(value | 0x80));
        heads.push_back(quint8(value));
    }
};

PhraseCells PhraseCells::of(std::span<const Hit> hits, std::pmr::memory_resource& scratch,
                            const std::function<void()>& giveWay) {
    PhraseCells cells;
    Packer packer{.into = cells, .memory = &scratch};
    for (const Hit& hit : hits)
        packer.span = std::max(packer.span, quint64(hit.row) + 1);
    packer.reserveFor(hits.size());
    PackingScratch<quint32> rows(&scratch);
    PackingPace pace(giveWay);
    if (const std::optional<CellOrder> keyed = CellOrder::of(hits, scratch, pace)) {
        // One cell per run of one key.
        pace.pass();
        for (size_t start = 0; start < keyed->rows.size();) {
            const quint64 key = keyed->rows[start] >> 32;
            rows.clear();
            size_t end = start;
            for (; end < keyed->rows.size() && keyed->rows[end] >> 32 == key; ++end) {
                pace.row();
                rows.push_back(quint32(keyed->rows[end]));
            }
            packer.cell(keyed->countOfRank[key >> 24], qint32(key & 0xffffff), rows);
            start = end;
        }
    } else {
        pace.pass();
        PackingScratch<Hit> sorted(hits.begin(), hits.end(), &scratch);
        std::sort(sorted.begin(), sorted.end(),
                  [](const Hit& a, const Hit& b) { return cellBefore(a.f, a.d, b.f, b.d); });
        pace.pass();
        for (size_t start = 0; start < sorted.size();) {
            const Hit& first = sorted[start];
            rows.clear();
            size_t end = start;
            for (; end < sorted.size() && sorted[end].f == first.f && sorted[end].d == first.d; ++end) {
                pace.row();
                rows.push_back(sorted[end].row);
            }
            packer.cell(first.f, first.d, rows);
            start = end;
        }
    }
    packer.finish(pace);
    return cells;
}

template <typename Dropped>
void PhraseCells::repack(const Dropped& dropped) {
    PhraseCells packed;
    Packer packer{.into = packed, .span = m_span};
    for (const Hit& hit : m_loose)
        packer.span = std::max(packer.span, quint64(hit.row) + 1);
    PackingScratch<quint32> rows(packer.memory);
    size_t loose = 0;
    // The loose rows of one cell, from `loose` on, into `rows`.
    const auto takeLoose = [&](double f, qint32 d) {
        for (; loose < m_loose.size() && m_loose[loose].f == f && m_loose[loose].d == d; ++loose) {
            if (!dropped(m_loose[loose].row)) rows.push_back(m_loose[loose].row);
        }
    };
    // The loose cells before (f, d), each packed on its own.
    const auto packLooseBefore = [&](auto before) {
        while (loose < m_loose.size() && before(m_loose[loose])) {
            rows.clear();
            const Hit first = m_loose[loose];
            takeLoose(first.f, first.d);
            packer.cell(first.f, first.d, rows);
        }
    };
    for (size_t group = 0; group < m_counts.size(); ++group) {
        const double f = m_counts[group];
        for (Cursor at = groupStart(group); at.head < at.headEnd;) {
            readHead(at);
            packLooseBefore([&](const Hit& hit) { return cellBefore(hit.f, hit.d, f, at.d); });
            rows.clear();
            forEachRowOf(at, [&](quint32 row) {
                if (!dropped(row)) rows.push_back(row);
            });
            takeLoose(f, at.d);
            packer.cell(f, at.d, rows);
        }
    }
    packLooseBefore([](const Hit&) { return true; });
    const std::function<void()> never;
    PackingPace pace(never);
    packer.finish(pace);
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
    forEachPacked([&](quint32 row, double, qint32) { packedHeld = packedHeld || isWanted(row); });
    if (packedHeld)
        repack(isWanted);
    else
        std::erase_if(m_loose, [&isWanted](const Hit& hit) { return isWanted(hit.row); });
}

qint64 PhraseCells::cellCount() const {
    qint64 count = m_packedCells;
    for (size_t at = 0; at < m_loose.size(); ++at) {
        const Hit& hit = m_loose[at];
        if (at > 0 && m_loose[at - 1].f == hit.f && m_loose[at - 1].d == hit.d) continue;
        const auto group = std::lower_bound(m_counts.begin(), m_counts.end(), hit.f, std::greater<>());
        bool packed = false;
        if (group != m_counts.end() && *group == hit.f) {
            for (Cursor cursor = groupStart(size_t(group - m_counts.begin()));
                 cursor.head < cursor.headEnd && !packed;) {
                readHead(cursor);
                packed = cursor.d == hit.d;
            }
        }
        if (!packed) ++count;
    }
    return count;
}

qint64 PhraseCells::bytes() const {
    return qint64(m_counts.capacity() * sizeof(double) + m_groupHeads.capacity() * sizeof(quint32) +
                  m_groupBits.capacity() * sizeof(quint64) + m_heads.capacity() + m_bits.capacity() * sizeof(quint64) +
                  m_loose.capacity() * sizeof(Hit));
}

} // namespace tesra::store
