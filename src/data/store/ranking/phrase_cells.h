#pragma once

#include "data/store/ranking/rice_gaps.h"

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <memory_resource>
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
// they are packed: per group of one hit count, each cell's length (as the step from the one before) and row count
// in 7-bit groups, and its rows ascending as Rice-coded gaps (rice_gaps.h), under 2 bytes a row. Rows added later
// wait in a small sorted list beside the packed ones, which a walk merges in, until there are enough to pack.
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
    // All the rows at once (sorted once, where adding them one by one would shift the cells each time). The sorting
    // and packing work in `scratch`, as large as the rows; the cells themselves are on the heap. Packing most of a
    // large history takes tens of milliseconds: `giveWay` is called at least every kGiveWayRows rows of its passes,
    // and may throw to stop it.
    static PhraseCells of(std::span<const Hit> hits,
                          std::pmr::memory_resource& scratch = *std::pmr::new_delete_resource(),
                          const std::function<void()>& giveWay = {});
    static constexpr size_t kGiveWayRows = size_t(1) << 16;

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
        forEachPacked(visit);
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

    // Where a walk over one group's packed cells is: the cell read last, and what comes after it.
    struct Cursor {
        quint32 head = 0;    // the next cell's head in m_heads
        quint32 headEnd = 0; // one past the group's last head
        quint64 bit = 0;     // the first bit of the cell's rows in m_bits
        qint32 d = 0;
        quint32 rows = 0;
    };
    [[nodiscard]] Cursor groupStart(size_t group) const {
        return {.head = m_groupHeads[group], .headEnd = m_groupHeads[group + 1], .bit = m_groupBits[group]};
    }
    // Reads the next cell's length and row count; its rows follow at `bit`.
    void readHead(Cursor& at) const {
        at.d = qint32(qint64(at.d) + unzigzag(varint(at.head)));
        at.rows = quint32(varint(at.head));
    }
    [[nodiscard]] quint64 varint(quint32& at) const {
        quint64 value = 0;
        for (int shift = 0;; shift += 7) {
            const quint8 byte = m_heads[at++];
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return value;
        }
    }
    [[nodiscard]] static qint64 unzigzag(quint64 value) { return qint64(value >> 1) ^ -qint64(value & 1); }
    // Calls visit(row) for each row of the cell read last, ascending, and moves `bit` past them.
    template <typename Visit>
    void forEachRowOf(Cursor& at, const Visit& visit) const {
        RiceReader reader(m_bits.data(), at.bit);
        const int b = riceBits(m_span, at.rows);
        quint32 row = 0;
        for (quint32 i = 0; i < at.rows; ++i) {
            row += quint32(reader.gap(b));
            visit(row);
        }
        at.bit = reader.position();
    }
    // Calls visit(row, f, d) for every packed row.
    template <typename Visit>
    void forEachPacked(const Visit& visit) const {
        for (size_t group = 0; group < m_counts.size(); ++group) {
            for (Cursor at = groupStart(group); at.head < at.headEnd;) {
                readHead(at);
                forEachRowOf(at, [&](quint32 row) { visit(row, m_counts[group], at.d); });
            }
        }
    }
    // Packs the loose rows in with the packed ones, leaving out the rows `dropped` says.
    template <typename Dropped>
    void repack(const Dropped& dropped);

    // The hit count of each group of cells, descending; where each group's heads start in m_heads (and one past
    // the last group's), and where its rows start in m_bits.
    std::vector<double> m_counts;
    std::vector<quint32> m_groupHeads;
    std::vector<quint64> m_groupBits;
    std::vector<quint8> m_heads;
    std::vector<quint64> m_bits;
    // Above every packed row: with a cell's row count it sets the cell's code.
    quint64 m_span = 0;
    qint64 m_packedRows = 0;
    qint64 m_packedCells = 0;
    // Rows added since the last packing, by f descending then d ascending.
    std::vector<Hit> m_loose;
};

template <typename Score>
std::vector<PhraseCells::Ranked> PhraseCells::best(int limit, const Score& score) const {
    std::vector<Ranked> out;
    if (limit <= 0) return out;
    // The next cell of each f group, packed or loose, the best on top. A loose cell is the index of its first row
    // in m_loose, and its group's end one past the group's last row.
    struct Next {
        double score;
        double f;
        Cursor at;
        bool loose;
    };
    const auto worse = [](const Next& a, const Next& b) { return a.score > b.score; };
    std::vector<Next> heads;
    for (size_t group = 0; group < m_counts.size(); ++group) {
        Cursor at = groupStart(group);
        readHead(at);
        heads.push_back({score(m_counts[group], at.d), m_counts[group], at, false});
    }
    for (size_t start = 0; start < m_loose.size();) {
        size_t end = start + 1;
        while (end < m_loose.size() && m_loose[end].f == m_loose[start].f)
            ++end;
        const Cursor at{.head = quint32(start), .headEnd = quint32(end), .d = m_loose[start].d};
        heads.push_back({score(m_loose[start].f, m_loose[start].d), m_loose[start].f, at, true});
        start = end;
    }
    std::make_heap(heads.begin(), heads.end(), worse);
    bool full = false;
    double cut = 0;
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), worse);
        Next next = heads.back();
        heads.pop_back();
        // Every cell left scores at least this one: past the limit-th row's score, nothing more can make it.
        if (full && next.score > cut) break;
        if (next.loose) {
            while (next.at.head < next.at.headEnd && m_loose[next.at.head].d == next.at.d)
                out.push_back({m_loose[next.at.head++].row, next.score});
        } else {
            forEachRowOf(next.at, [&](quint32 row) { out.push_back({row, next.score}); });
        }
        if (!full && out.size() >= size_t(limit)) {
            full = true;
            cut = next.score;
        }
        if (next.at.head < next.at.headEnd) {
            if (next.loose)
                next.at.d = m_loose[next.at.head].d;
            else
                readHead(next.at);
            next.score = score(next.f, next.at.d);
            heads.push_back(next);
            std::push_heap(heads.begin(), heads.end(), worse);
        }
    }
    return out;
}

} // namespace tesra::store
