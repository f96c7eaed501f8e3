#pragma once

#include "data/repo/results/uid_slots.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tesra::store {
struct StoredVector;
}

namespace tesra::repo {

// The item embeddings the semantic leg ranks by, held in memory for the life of the repository. Vectors of one
// dimension sit back to back in one float array, so the similarity scan walks memory in order and the
// compiler can vectorise the dot products; the only overhead per vector is its owner's slot number.
class VectorIndex {
public:
    struct Scored {
        QString uid;
        float score = 0;
        friend bool operator==(const Scored&, const Scored&) = default;
    };

    // Everything the store holds, in its order (by uid, then chunk).
    void load(const QList<store::StoredVector>& rows);
    // One more vector of the item, after those it already has.
    void add(const QString& uid, const QList<float>& vector);
    // The item's vectors become exactly these (none removes it).
    void replace(const QString& uid, const QList<QList<float>>& vectors);
    void remove(const QSet<QString>& uids);
    void clear();

    [[nodiscard]] qsizetype itemCount() const { return m_uids.size(); }
    [[nodiscard]] qsizetype vectorCount() const;
    [[nodiscard]] bool contains(const QString& uid) const { return m_uids.find(uid) != UidSlots::kNone; }

    // Each item's best dot product with `query` over its vectors of the query's length (-1 when it has none
    // of that length); items scoring at least `floor` (equal counts), best first, equal scores by uid, at most
    // `limit`. With `allowed`, other items are not looked at.
    [[nodiscard]] QList<Scored> topK(const QList<float>& query, float floor,
                                     const std::optional<QSet<QString>>& allowed, int limit) const;

private:
    struct Block {
        qsizetype dim = 0;
        std::vector<float> values;   // row r occupies [r * dim, (r + 1) * dim)
        std::vector<quint32> owners; // the slot of row r's item
    };

    Block& blockFor(qsizetype dim);
    void append(quint32 slot, const float* values, qsizetype dim);
    // Drops the rows of the given slots, moving the last rows into the holes.
    void dropRows(const std::vector<char>& dead);

    std::vector<Block> m_blocks;
    UidSlots m_uids;
};

// The dot product of two float arrays of length n.
[[nodiscard]] float dotProduct(const float* a, const float* b, qsizetype n);

} // namespace tesra::repo
