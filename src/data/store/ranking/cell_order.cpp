/*
 * Orders a phrase's hits by hit count descending, then length ascending, by packing each into a
 * 64-bit key and radix sorting the key's upper half. Hits that the key cannot hold give nullopt.
 * Each pass over the rows reports to the pace row by row.
 */
#include "data/store/ranking/cell_order.h"

#include <algorithm>
#include <array>

namespace tesra::store {
namespace {

// Bucket sorting serves up to this many distinct hit counts and lengths below 2^24 (the key's bits).
constexpr size_t kMaxCounts = 255;
constexpr qint32 kMaxKeyedLength = (1 << 24) - 1;

} // namespace

std::optional<CellOrder> CellOrder::of(std::span<const PhraseCells::Hit> hits, std::pmr::memory_resource& memory,
                                       PackingPace& pace) {
    // The distinct hit counts, in order of first sight, and each row's.
    std::vector<double> counts;
    PackingScratch<quint8> countOf(&memory);
    pace.resize(countOf, hits.size());
    size_t last = 0;
    pace.pass();
    for (size_t i = 0; i < hits.size(); ++i) {
        pace.row();
        const PhraseCells::Hit& hit = hits[i];
        if (hit.d < 0 || hit.d > kMaxKeyedLength) return std::nullopt;
        // A run of equal counts skips the search: hits of 3, 3, 1 give counts {3, 1} and countOf
        // 0, 0, 1.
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
    CellOrder keyed{.rows = PackingScratch<quint64>(&memory), .countOfRank = {}};
    for (size_t r = 0; r < byF.size(); ++r) {
        rank[byF[r]] = quint32(r);
        keyed.countOfRank.push_back(counts[byF[r]]);
    }
    pace.resize(keyed.rows, hits.size());
    pace.pass();
    for (size_t i = 0; i < hits.size(); ++i) {
        pace.row();
        // Rank in bits 56 to 63, length in 32 to 55, the row below: rank 1 and length 5 make the
        // upper half 0x01000005. Ranks end at 254, so the shift fits 32 bits.
        keyed.rows[i] = (quint64((rank[countOf[i]] << 24) | quint32(hits[i].d)) << 32) | hits[i].row;
    }
    PackingScratch<quint64> scratch(&memory);
    pace.resize(scratch, hits.size());
    // Lowest byte first, and each pass is stable, so it keeps the order of the passes before it.
    // The row bits are not sorted: rows equal in count and length stay as in hits.
    for (int shift = 32; shift < 64 && !hits.empty(); shift += 8) {
        std::array<size_t, 257> start{};
        pace.pass();
        for (const quint64 k : keyed.rows) {
            pace.row();
            // Counted one slot up, so the sums below make start[b] the first place for byte b.
            ++start[((k >> shift) & 0xff) + 1];
        }
        // Every key has this byte alike: nothing to move.
        if (start[((keyed.rows.front() >> shift) & 0xff) + 1] == hits.size()) continue;
        for (size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        pace.pass();
        for (const quint64 k : keyed.rows) {
            pace.row();
            scratch[start[(k >> shift) & 0xff]++] = k;
        }
        keyed.rows.swap(scratch);
    }
    return keyed;
}

} // namespace tesra::store
