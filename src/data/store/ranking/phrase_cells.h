#pragma once

#include "util/memory/page_allocator.h"

#include <QtGlobal>

#include <algorithm>
#include <span>
#include <vector>

namespace tesra::store {

// The rows a one-phrase query of the word index matches, grouped by the only two things their bm25 scores
// differ by: the row's weighted hit count f and its token count d (idf and the average length are the same
// for every row of the query). The score improves as f grows and worsens as d grows, so within one f the rows
// are in score order by d alone, whatever the average length is at the time; a merge over the f groups walks
// the rows best first and stops after the page, without scoring every match.
//
// A connection keeps the cells of every letter typed first for its whole life, most of the history each, so
// they are packed: the cells' hit counts once per group, their lengths and ends in flat arrays, and each cell's
// rows ascending as the gaps between them in 7-bit groups (most gaps take one byte). Rows added later wait in a
// small sorted list beside the packed ones, which a walk merges in, until there are enough of them to pack.
class PhraseCells {
public:
    struct Ranked {
        quint32 row = 0;
        double score = 0;
        friend bool operator==(const Ranked&, const Ranked&) = default;
    };

    struct Hit {
        quint32 row = 0;
        double f = 0;
        qint32 d = 0;
    };
    // Hits gathered by a walk over most of the history: mapped from the system, so that the walk's megabytes go
    // back to it as soon as they are packed. Kept on the heap, they would stay with the walking thread for good.
    using Hits = std::vector<Hit, PageAllocator<Hit>>;
    // All the rows at once (sorted once, where adding them one by one would shift the cells each time).
    static PhraseCells of(Hits hits);
    static PhraseCells of(std::vector<Hit> hits);

    void add(const Hit& hit);
    // Takes the rows out wherever they are: a scan of every row, for the few rows rewritten since a walk.
    void remove(const std::vector<quint32>& rows);
    [[nodiscard]] qint64 rowCount() const { return m_packedRows + qint64(m_loose.size()); }
    // The distinct (f, d) pairs of the rows.
    [[nodiscard]] qint64 cellCount() const;
    // The heap the cells hold.
    [[nodiscard]] qint64 bytes() const;

    // Calls visit(row, f, d) for every row, in no particular order.
    template <typename Visit>
    void forEachRow(const Visit& visit) const {
        for (size_t group = 0; group < m_counts.size(); ++group) {
            for (quint32 cell = groupBegin(group); cell < m_groupEnds[group]; ++cell)
                forEachPacked(cell, [&](quint32 row) { visit(row, m_counts[group], m_lengths[cell]); });
        }
        for (const Hit& hit : m_loose)
            visit(hit.row, hit.f, hit.d);
    }

    // The rows by score, best (lowest) first, up to the `limit`-th and every row scoring the same as it; `score`
    // is the query's score of a row of hit count f and length d, falling as f grows and rising as d grows.
    // Rows of one score come in no particular order.
    template <typename Score>
    [[nodiscard]] std::vector<Ranked> best(int limit, const Score& score) const;

private:
    // Appends cells, in cell order, to empty packed arrays.
    struct Packer;
    static PhraseCells packed(std::span<Hit> hits);

    [[nodiscard]] quint32 groupBegin(size_t group) const { return group == 0 ? 0 : m_groupEnds[group - 1]; }
    [[nodiscard]] quint32 cellBegin(quint32 cell) const { return cell == 0 ? 0 : m_cellEnds[cell - 1]; }
    // Calls visit(row) for each row of a packed cell, ascending.
    template <typename Visit>
    void forEachPacked(quint32 cell, const Visit& visit) const {
        const quint8* at = m_bytes.data() + cellBegin(cell);
        const quint8* const end = m_bytes.data() + m_cellEnds[cell];
        quint32 row = 0;
        while (at < end) {
            quint32 gap = 0;
            int shift = 0;
            quint8 byte = 0;
            do {
                byte = *at++;
                gap |= quint32(byte & 0x7f) << shift;
                shift += 7;
            } while (byte & 0x80);
            row += gap;
            visit(row);
        }
    }
    // Packs the loose rows in with the packed ones, leaving out the rows `dropped` says.
    template <typename Dropped>
    void repack(const Dropped& dropped);

    // The hit count of each group of cells, descending, and one past each group's last cell.
    std::vector<double> m_counts;
    std::vector<quint32> m_groupEnds;
    // Each cell's length, ascending within its group, and one past its last byte in m_bytes.
    std::vector<qint32> m_lengths;
    std::vector<quint32> m_cellEnds;
    std::vector<quint8> m_bytes;
    qint64 m_packedRows = 0;
    // Rows added since the last packing, by f descending then d ascending.
    std::vector<Hit> m_loose;
};

template <typename Score>
std::vector<PhraseCells::Ranked> PhraseCells::best(int limit, const Score& score) const {
    std::vector<Ranked> out;
    if (limit <= 0) return out;
    // The next cell of each f group, packed or loose, the best on top. A loose cell is its first row's index in
    // m_loose; a group's end is one past its last cell (or row).
    struct Next {
        double score;
        double f;
        quint32 cell;
        quint32 end;
        bool loose;
    };
    const auto worse = [](const Next& a, const Next& b) { return a.score > b.score; };
    std::vector<Next> heads;
    for (size_t group = 0; group < m_counts.size(); ++group) {
        const quint32 first = groupBegin(group);
        heads.push_back({score(m_counts[group], m_lengths[first]), m_counts[group], first, m_groupEnds[group], false});
    }
    for (size_t start = 0; start < m_loose.size();) {
        size_t end = start + 1;
        while (end < m_loose.size() && m_loose[end].f == m_loose[start].f)
            ++end;
        heads.push_back(
            {score(m_loose[start].f, m_loose[start].d), m_loose[start].f, quint32(start), quint32(end), true});
        start = end;
    }
    std::make_heap(heads.begin(), heads.end(), worse);
    bool full = false;
    double cut = 0;
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), worse);
        const Next next = heads.back();
        heads.pop_back();
        // Every cell left scores at least this one: past the limit-th row's score, nothing more can make it.
        if (full && next.score > cut) break;
        quint32 following = next.cell + 1;
        if (next.loose) {
            following = next.cell;
            while (following < next.end && m_loose[following].d == m_loose[next.cell].d)
                out.push_back({m_loose[following++].row, next.score});
        } else {
            forEachPacked(next.cell, [&](quint32 row) { out.push_back({row, next.score}); });
        }
        if (!full && out.size() >= size_t(limit)) {
            full = true;
            cut = next.score;
        }
        if (following < next.end) {
            const qint32 d = next.loose ? m_loose[following].d : m_lengths[following];
            heads.push_back({score(next.f, d), next.f, following, next.end, next.loose});
            std::push_heap(heads.begin(), heads.end(), worse);
        }
    }
    return out;
}

} // namespace tesra::store
