/*
 * Checks the packing of number lists into byte blobs and the store that keeps such vectors for
 * each item. A write hands over an item's whole set, and each vector becomes a row numbered by its
 * place in that set; the tests look at the rows directly or read them back. The last test checks
 * which items still need vectors, which depends on their text, level, hold and existing rows.
 */
#include "data/store/vectors/vector_store.h"

#include "data/store/ai/enrichment_levels.h"
#include "data/store/store_fixture.h"
#include "data/store/vectors/float_blob.h"

#include <gtest/gtest.h>

#include <cmath>

using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

TEST(FloatBlob, IsLittleEndianSinglePrecisionWithoutHeader) {
    // 1.0 is 0x3F800000 and goes lowest byte first as 00 00 80 3f; -2.5 is 0xC0200000 and becomes
    // 00 00 20 c0.
    EXPECT_EQ(floatBlob({1.0, -2.5}).toHex(), "0000803f000020c0");
    EXPECT_EQ(floatBlob({}), QByteArray());
    const QByteArray blob = QByteArray::fromHex("0000803f000020c0");
    EXPECT_EQ(floatsFromBlob(blob.constData(), blob.size(), 2), (QList<float>{1.0f, -2.5f}));
    EXPECT_EQ(doublesFromBlob(blob, 1), QList<double>{1.0});
    // A damaged row claims more than its blob holds: only whole components are read.
    EXPECT_EQ(floatsFromBlob(blob.constData(), blob.size() - 1, 2), QList<float>{1.0f});
    EXPECT_EQ(floatsFromBlob(blob.constData(), blob.size(), -1), QList<float>());
}

class Vectors : public StoreTest {
protected:
    VectorStore vectors{db};
    EnrichmentLevels levels{db};

    QString rows() {
        return text("SELECT group_concat(uid || ':' || chunk || ':' || dim || ':' || hex(vec), ' ') "
                    "FROM (SELECT * FROM vectors ORDER BY uid, chunk)")
            .value_or(QString());
    }
};

TEST_F(Vectors, WritingReplacesTheWholeSet) {
    vectors.upsertVectors("u", {{1.0, -2.5}, {0.5}});
    EXPECT_EQ(rows(), "u:0:2:0000803F000020C0 u:1:1:0000003F");
    vectors.upsertVectors("u", {{1.0}});
    EXPECT_EQ(rows(), "u:0:1:0000803F");
    // An empty set leaves the stored rows alone, so writing nothing is no way to clear an item.
    vectors.upsertVectors("u", {});
    EXPECT_EQ(rows(), "u:0:1:0000803F");
}

TEST_F(Vectors, ComponentsRoundToSinglePrecisionAndReadBackExactly) {
    QList<double> components;
    for (int i = 0; i < 256; ++i)
        components << std::sin(i) * 1e3 + 0.1;
    vectors.upsertVectors("b", {components});
    vectors.upsertVectors("a", {{3.0}, {4.0}});
    EXPECT_EQ(scalar("SELECT length(vec) FROM vectors WHERE uid = 'b'"), 1024);
    EXPECT_EQ(scalar("SELECT dim FROM vectors WHERE uid = 'b'"), 256);

    const QList<StoredVector> all = vectors.allVectors();
    ASSERT_EQ(all.size(), 3);
    // "b" was written first, yet the rows come back by uid and then by chunk.
    EXPECT_EQ(all[0], (StoredVector{0, "a", {3.0f}}));
    EXPECT_EQ(all[1], (StoredVector{1, "a", {4.0f}}));
    ASSERT_EQ(all[2].values.size(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(all[2].values[i], float(components[i]));
}

TEST_F(Vectors, FailedWriteKeepsTheEarlierVectors) {
    vectors.upsertVectors("u", {{1.0}});
    // Chunk 0 goes in before chunk 1 fails, so the old row survives only if the whole write is
    // undone.
    failOn("INSERT", "vectors", "NEW.chunk = 1");
    EXPECT_THROW(vectors.upsertVectors("u", {{2.0}, {3.0}}), tesra::sql::SqlError);
    EXPECT_EQ(rows(), "u:0:1:0000803F");
    EXPECT_FALSE(db.connection().inTransaction());
}

TEST_F(Vectors, ItemsNeedVectorsOnceAnalysedWithText) {
    const auto add = [this](const QString& uid, const QString& content, int level, qint64 age) {
        db.upsert(textItem(uid, content, age));
        levels.setEnrichLevel(uid, level);
    };
    add("ready", "text", 3, 1);
    add("newer", "text", 4, 0);
    add("blank", " \n\t\u00a0", 3, 2);
    add("early", "text", 2, 3);
    add("has", "text", 3, 4);
    vectors.upsertVectors("has", {{1.0}});
    add("held", "text", 3, 99);
    db.holdOldest(1);

    QStringList uids;
    for (const Tesra& item : vectors.needingVectors(10))
        uids << item.uid;
    // Left out are "blank" (whitespace only, a no-break space included), "early" (level 2, below
    // 3), "has" (vectors stored) and "held". The rest come newest first: age 0 before age 1.
    EXPECT_EQ(uids, (QStringList{"newer", "ready"}));
    EXPECT_EQ(vectors.needingVectors(1).size(), 1);
    EXPECT_EQ(vectors.countNeedingVectors(), 2);

    vectors.clearVectors();
    // With its vector gone, "has" joins the other two.
    EXPECT_EQ(vectors.countNeedingVectors(), 3);
}

} // namespace
