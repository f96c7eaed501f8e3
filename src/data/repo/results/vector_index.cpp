#include "data/repo/results/vector_index.h"

#include "data/store/vectors/vector_store.h"

#include <algorithm>

namespace tesra::repo {

float dotProduct(const float* a, const float* b, qsizetype n) {
    // Eight independent sums: a single running sum would be a serial chain the compiler may not reorder, while
    // separate lanes map straight onto SIMD registers.
    constexpr int kLanes = 8;
    float lanes[kLanes] = {};
    qsizetype i = 0;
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
    for (const store::StoredVector& row : rows)
        add(row.uid, row.values);
}

quint32 VectorIndex::slotFor(const QString& uid) {
    if (const auto found = m_slotOf.constFind(uid); found != m_slotOf.constEnd()) return *found;
    quint32 slot = 0;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        m_uids[slot] = uid;
    } else {
        slot = quint32(m_uids.size());
        m_uids.append(uid);
    }
    m_slotOf.insert(m_uids[slot], slot);
    return slot;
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
    block.values.insert(block.values.end(), values, values + dim);
    block.owners.push_back(slot);
}

void VectorIndex::add(const QString& uid, const QList<float>& vector) {
    append(slotFor(uid), vector.constData(), vector.size());
}

void VectorIndex::replace(const QString& uid, const QList<QList<float>>& vectors) {
    remove({uid});
    for (const QList<float>& vector : vectors)
        add(uid, vector);
}

void VectorIndex::remove(const QSet<QString>& uids) {
    std::vector<char> dead(size_t(m_uids.size()), 0);
    bool any = false;
    for (const QString& uid : uids) {
        const auto found = m_slotOf.constFind(uid);
        if (found == m_slotOf.constEnd()) continue;
        const quint32 slot = *found;
        dead[slot] = 1;
        any = true;
        m_slotOf.erase(found);
        m_uids[slot].clear();
        m_freeSlots.push_back(slot);
    }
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
            if (row != rows) {
                std::copy_n(block.values.begin() + ptrdiff_t(rows * dim), dim,
                            block.values.begin() + ptrdiff_t(row * dim));
                block.owners[row] = block.owners[rows];
            }
        }
        block.owners.resize(rows);
        block.values.resize(rows * dim);
    }
    std::erase_if(m_blocks, [](const Block& block) { return block.owners.empty(); });
}

void VectorIndex::clear() {
    m_blocks.clear();
    m_uids.clear();
    m_slotOf.clear();
    m_freeSlots.clear();
}

qsizetype VectorIndex::vectorCount() const {
    qsizetype count = 0;
    for (const Block& block : m_blocks)
        count += qsizetype(block.owners.size());
    return count;
}

QList<VectorIndex::Scored> VectorIndex::topK(const QList<float>& query, float floor,
                                             const std::optional<QSet<QString>>& allowed, int limit) const {
    const auto slotCount = size_t(m_uids.size());
    std::vector<char> wanted(slotCount, allowed ? 0 : 1);
    if (allowed) {
        for (const QString& uid : *allowed) {
            if (const auto found = m_slotOf.constFind(uid); found != m_slotOf.constEnd()) wanted[*found] = 1;
        }
    }
    std::vector<float> best(slotCount, -1.0f);
    for (const Block& block : m_blocks) {
        if (block.dim != query.size()) continue;
        const float* row = block.values.data();
        for (const quint32 owner : block.owners) {
            if (wanted[owner]) best[owner] = std::max(best[owner], dotProduct(query.constData(), row, block.dim));
            row += block.dim;
        }
    }
    std::vector<quint32> kept;
    for (quint32 slot = 0; slot < slotCount; ++slot) {
        if (wanted[slot] && !m_uids[int(slot)].isEmpty() && best[slot] >= floor) kept.push_back(slot);
    }
    const auto before = [&](quint32 a, quint32 b) {
        if (best[a] != best[b]) return best[a] > best[b];
        return m_uids[int(a)] < m_uids[int(b)];
    };
    const auto count = std::min(kept.size(), size_t(std::max(limit, 0)));
    std::partial_sort(kept.begin(), kept.begin() + ptrdiff_t(count), kept.end(), before);
    QList<Scored> out;
    out.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        out.append(Scored{m_uids[int(kept[i])], best[kept[i]]});
    return out;
}

} // namespace tesra::repo
