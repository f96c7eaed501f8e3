/*
 * Stores vectors in one block per dimension, each row tagged with the slot that UidSlots gives its
 * uid, and answers a query by scanning the block of the query's length. Scores are gathered per
 * slot, so an item with several vectors counts once, with its best. Slots are reused after a
 * removal, so the rows of a removed uid have to be gone before another uid is added.
 */
#include "data/repo/results/vector_index.h"

#include "data/store/vectors/vector_store.h"
#include "util/threads/chunked_map.h"

#include <QThread>

#include <algorithm>

namespace tesra::repo {

float dotProduct(const float* a, const float* b, qsizetype n) {
    // Eight independent sums: a single running sum would be a serial chain the compiler may not reorder, while
    // separate lanes map straight onto SIMD registers.
    constexpr int kLanes = 8;
    float lanes[kLanes] = {};
    qsizetype i = 0;
    // With n = 11 the lanes take the first 8 products and the tail loop below adds the last 3.
    for (; i + kLanes <= n; i += kLanes) {
        for (int lane = 0; lane < kLanes; ++lane)
            lanes[lane] += a[i + lane] * b[i + lane];
    }
    float sum = 0;
    for (float lane : lanes)
        sum += lane;
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

void VectorIndex::load(const QList<store::StoredVector>& rows) {
    // Sized once: growing a 100 MB array by steps would leave part of it unused for good.
    QHash<qsizetype, size_t> perDim;
    for (const store::StoredVector& row : rows)
        ++perDim[row.values.size()];
    // Each reference is used up before the next blockFor call, which may grow m_blocks and move
    // the blocks.
    for (auto it = perDim.constBegin(); it != perDim.constEnd(); ++it) {
        Block& block = blockFor(it.key());
        block.values.reserve(block.values.size() + it.value() * size_t(it.key()));
        block.owners.reserve(block.owners.size() + it.value());
    }
    size_t chars = 0;
    // Chunks of one item share its uid, whose characters are stored once, so only chunk 0 is
    // counted.
    for (const store::StoredVector& row : rows)
        chars += row.chunk == 0 ? size_t(row.uid.size()) : 0;
    m_uids.reserve(size_t(rows.size()), chars);
    for (const store::StoredVector& row : rows)
        add(row.uid, row.values);
}

VectorIndex::Block& VectorIndex::blockFor(qsizetype dim) {
    for (Block& block : m_blocks) {
        if (block.dim == dim) return block;
    }
    m_blocks.push_back(Block{.dim = dim});
    return m_blocks.back();
}

void VectorIndex::append(quint32 slot, const float* values, qsizetype dim) {
    Block& block = blockFor(dim);
    // Grow by an eighth rather than double: the array is most of the repository's memory.
    const size_t needed = block.values.size() + size_t(dim);
    if (needed > block.values.capacity()) {
        // For 1,000 rows of 256 floats that is 256,000 + 32,000 + 16,384 = 304,384 floats, room
        // for 1,189 rows. The part of 64 rows keeps small blocks from reallocating at nearly every
        // append.
        const size_t grown = std::max(needed, block.values.size() + block.values.size() / 8 + size_t(dim) * 64);
        block.values.reserve(grown);
        // The max keeps a vector of length 0 from dividing by zero.
        block.owners.reserve(grown / std::max<size_t>(size_t(dim), 1));
    }
    block.values.insert(block.values.end(), values, values + dim);
    block.owners.push_back(slot);
}

void VectorIndex::add(const QString& uid, const QList<float>& vector) {
    // insert returns the slot the uid already has, so a further vector of an item becomes another
    // row with the same owner.
    append(m_uids.insert(uid), vector.constData(), vector.size());
}

void VectorIndex::replace(const QString& uid, const QList<QList<float>>& vectors) {
    // The old rows are dropped before the first add, which may be given the very slot just freed.
    remove({uid});
    for (const QList<float>& vector : vectors)
        add(uid, vector);
}

void VectorIndex::remove(const QSet<QString>& uids) {
    // Erasing frees slots without shrinking their count, so this size holds for the whole loop.
    std::vector<char> dead(m_uids.slotCount(), 0);
    bool any = false;
    for (const QString& uid : uids) {
        const quint32 slot = m_uids.erase(uid);
        if (slot == UidSlots::kNone) continue;
        dead[slot] = 1;
        any = true;
    }
    // One pass over the rows serves all removed uids. It must come before any insert, or a reused
    // slot would hand the old rows to a new item.
    if (any) dropRows(dead);
}

void VectorIndex::dropRows(const std::vector<char>& dead) {
    for (Block& block : m_blocks) {
        size_t rows = block.owners.size();
        const auto dim = size_t(block.dim);
        for (size_t row = 0; row < rows;) {
            if (!dead[block.owners[row]]) {
                ++row;
                continue;
            }
            --rows;
            // The row moved into the hole may be dead as well, so row is not advanced and the loop
            // tests it again. With owners A, B, C and both B and C dead, C moves into row 1, is
            // found dead there, and one row remains. Row order is not kept.
            if (row != rows) {
                std::copy_n(block.values.begin() + ptrdiff_t(rows * dim), dim,
                            block.values.begin() + ptrdiff_t(row * dim));
                block.owners[row] = block.owners[rows];
            }
        }
        block.owners.resize(rows);
        block.values.resize(rows * dim);
    }
    // An emptied block gives its memory back here; blockFor makes a new one if the dimension
    // returns.
    std::erase_if(m_blocks, [](const Block& block) { return block.owners.empty(); });
}

void VectorIndex::clear() {
    m_blocks.clear();
    m_uids.clear();
}

qsizetype VectorIndex::vectorCount() const {
    qsizetype count = 0;
    for (const Block& block : m_blocks)
        count += qsizetype(block.owners.size());
    return count;
}

namespace {

// Below this many floats a scan takes well under a millisecond and is not worth handing to other threads.
constexpr size_t kParallelFloats = 1 << 20;

// The dot product of every row of one block with the query. A large block is split across the thread pool:
// the scan reads every stored float once, and one core alone cannot pull 100 MB through fast enough.
void scoreRows(const float* values, size_t rows, size_t dim, const float* query, std::vector<float>& scores) {
    scores.resize(rows);
    const auto run = [&](size_t begin, size_t end) {
        for (size_t row = begin; row < end; ++row)
            scores[row] = dotProduct(query, values + row * dim, qsizetype(dim));
    };
    // The limit is 1,048,576 floats, so at 256 dimensions a block is split from 4,096 rows on.
    const size_t parts = rows * dim < kParallelFloats ? 1 : size_t(std::max(QThread::idealThreadCount(), 1));
    if (parts == 1) {
        run(0, rows);
        return;
    }
    std::vector<std::pair<size_t, size_t>> ranges;
    // Rounded up so that no row is left over: 10 rows in 4 parts give ranges of 3, 3, 3 and 1. The
    // ranges do not overlap, so the threads write to separate scores and need no lock.
    const size_t step = (rows + parts - 1) / parts;
    for (size_t begin = 0; begin < rows; begin += step)
        ranges.emplace_back(begin, std::min(rows, begin + step));
    threads::blockingFor(qsizetype(ranges.size()),
                         [&](qsizetype i) { run(ranges[size_t(i)].first, ranges[size_t(i)].second); });
}

} // namespace

QList<VectorIndex::Scored> VectorIndex::topK(const QList<float>& query, float floor,
                                             const std::optional<QSet<QString>>& allowed, int limit) const {
    const size_t slotCount = m_uids.slotCount();
    // Without a filter this marks free slots too, which is why the live check is still needed
    // further down.
    std::vector<char> wanted(slotCount, allowed ? 0 : 1);
    if (allowed) {
        for (const QString& uid : *allowed) {
            // Allowed uids that the index does not hold are passed over.
            if (const quint32 slot = m_uids.find(uid); slot != UidSlots::kNone) wanted[slot] = 1;
        }
    }
    // An item with no vector of the query's length keeps -1, so it is returned only when the floor
    // is -1 or lower.
    std::vector<float> best(slotCount, -1.0f);
    std::vector<float> scores;
    for (const Block& block : m_blocks) {
        if (block.dim != query.size()) continue;
        scoreRows(block.values.data(), block.owners.size(), size_t(block.dim), query.constData(), scores);
        for (size_t row = 0; row < block.owners.size(); ++row) {
            const quint32 owner = block.owners[row];
            if (wanted[owner]) best[owner] = std::max(best[owner], scores[row]);
        }
    }
    std::vector<quint32> kept;
    for (quint32 slot = 0; slot < slotCount; ++slot) {
        if (wanted[slot] && m_uids.isLive(slot) && best[slot] >= floor) kept.push_back(slot);
    }
    const auto before = [&](quint32 a, quint32 b) {
        // The uid settles equal scores, so the result does not depend on slot numbers, which vary
        // with the order of adds and removals.
        if (best[a] != best[b]) return best[a] > best[b];
        return m_uids.uidAt(a) < m_uids.uidAt(b);
    };
    // A negative limit counts as 0 and gives an empty list. Only the first count entries are
    // sorted; the rest stay in no particular order.
    const auto count = std::min(kept.size(), size_t(std::max(limit, 0)));
    std::partial_sort(kept.begin(), kept.begin() + ptrdiff_t(count), kept.end(), before);
    QList<Scored> out;
    out.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        out.append(Scored{m_uids.uidAt(kept[i]).toString(), best[kept[i]]});
    return out;
}

} // namespace tesra::repo
