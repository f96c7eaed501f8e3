/*
 * Covers the in-memory side of vector search: the index that scores items against a query, the
 * table that gives each uid a slot number, the dot product, and the choice of tags whose vectors
 * lie near an item's. The vectors are small enough to work out each score by hand. Removal and
 * reuse get the most attention, since a mix-up there would hand one item's vectors or slot to
 * another.
 */
#include "data/repo/results/fired_tags.h"
#include "data/repo/results/uid_slots.h"
#include "data/repo/results/vector_index.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace tesra::repo;

namespace {

QStringList uidsOf(const QList<VectorIndex::Scored>& hits) {
    QStringList uids;
    for (const auto& hit : hits)
        uids.append(hit.uid);
    return uids;
}

TEST(VectorIndex, ScoresEachItemByItsBestVectorOfTheQuerysLength) {
    VectorIndex index;
    index.add(QStringLiteral("a"), {1, 0, 0});
    index.add(QStringLiteral("a"), {0.5f, 0.5f, 0}); // a chunk: the better vector wins
    index.add(QStringLiteral("a"), {0.9f, 0.1f});    // another dimension: never compared
    index.add(QStringLiteral("b"), {0.6f, 0.8f, 0});
    index.add(QStringLiteral("c"), {0, 0, 1});

    // b scores 0.36 + 0.64 = 1. a scores 0.6 with its first vector and 0.3 + 0.4 = 0.7 with its
    // second, and the higher counts. c scores 0 and stays under the floor.
    const auto hits = index.topK({0.6f, 0.8f, 0}, 0.5f, std::nullopt, 150);
    ASSERT_EQ(uidsOf(hits), (QStringList{"b", "a"}));
    EXPECT_FLOAT_EQ(hits[0].score, 1.0f);
    EXPECT_FLOAT_EQ(hits[1].score, 0.7f);
}

TEST(VectorIndex, FloorCountsWhenEqualAndTiesGoByUid) {
    VectorIndex index;
    for (const char* uid : {"d", "b", "c", "a"})
        index.add(QString::fromLatin1(uid), {0.5f, 0});
    index.add(QStringLiteral("low"), {0.49f, 0});
    EXPECT_EQ(uidsOf(index.topK({1, 0}, 0.5f, std::nullopt, 150)), (QStringList{"a", "b", "c", "d"}));
    // The cut to two comes after ties are ordered by uid: d was added first and still drops out.
    EXPECT_EQ(uidsOf(index.topK({1, 0}, 0.5f, std::nullopt, 2)), (QStringList{"a", "b"}));
}

TEST(VectorIndex, AllowedSetLimitsTheScan) {
    VectorIndex index;
    index.add(QStringLiteral("kept"), {0.5f, 0});
    index.add(QStringLiteral("other"), {1, 0});
    const QSet<QString> allowed{QStringLiteral("kept"), QStringLiteral("unknown")};
    // "other" scores higher but is not in the set, and an allowed uid without vectors adds no hit.
    EXPECT_EQ(uidsOf(index.topK({1, 0}, 0, allowed, 150)), QStringList{"kept"});
}

TEST(VectorIndex, RemovingAndReplacingKeepsEveryOtherItemsVectors) {
    VectorIndex index;
    for (int i = 0; i < 20; ++i) {
        const float v = float(i) / 20;
        // Against the query {1, 0} both vectors of item i score i / 20, a value no other item here
        // shares, so a vector left with the wrong owner changes a score.
        index.add(QString::number(i), {v, 1 - v});
        index.add(QString::number(i), {v, 0});
    }
    index.remove({QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("19"), QStringLiteral("none")});
    index.replace(QStringLiteral("5"), {{1, 0}});
    // Replacing with no vectors takes the item out of the index.
    index.replace(QStringLiteral("6"), {});
    index.add(QStringLiteral("new"), {0.01f, 0}); // takes a freed slot

    // 20 items less 3, 7, 19 and 6, plus the new one; the unknown "none" changes nothing.
    EXPECT_EQ(index.itemCount(), 17);
    // Fifteen untouched items keep two vectors each, and item 5 and the new one hold one each.
    EXPECT_EQ(index.vectorCount(), 2 * 15 + 1 + 1);
    // The floor lies below every score, so item 0 with its score of 0 is returned too.
    const auto hits = index.topK({1, 0}, -1, std::nullopt, 150);
    QHash<QString, float> scores;
    for (const auto& hit : hits)
        scores.insert(hit.uid, hit.score);
    EXPECT_EQ(scores.size(), 17);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const QString uid = QString::number(i);
        if (i == 3 || i == 6 || i == 7 || i == 19) {
            EXPECT_FALSE(scores.contains(uid));
        } else {
            EXPECT_FLOAT_EQ(scores.value(uid), i == 5 ? 1.0f : float(i) / 20);
        }
    }
    EXPECT_FLOAT_EQ(scores.value(QStringLiteral("new")), 0.01f);
}

TEST(UidSlots, FindsEveryLiveUidThroughGrowthRemovalAndReuse) {
    UidSlots uids;
    QSet<QString> live;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5'000; ++i) {
            const QString uid = QStringLiteral("uid-%1-%2").arg(round).arg(i);
            uids.insert(uid);
            live.insert(uid);
        }
        // Remove two in three, so slots are reused and the characters of removed uids get dropped.
        for (int i = 0; i < 5'000; ++i) {
            if (i % 3 == 0) continue;
            const QString uid = QStringLiteral("uid-%1-%2").arg(round).arg(i);
            EXPECT_NE(uids.erase(uid), UidSlots::kNone);
            live.remove(uid);
        }
    }
    // Already erased in the first round, so a second erase finds nothing.
    EXPECT_EQ(uids.erase(QStringLiteral("uid-0-1")), UidSlots::kNone);
    ASSERT_EQ(uids.size(), live.size());
    QSet<quint32> seen;
    for (const QString& uid : live) {
        const quint32 slot = uids.find(uid);
        ASSERT_NE(slot, UidSlots::kNone) << uid.toStdString();
        EXPECT_EQ(uids.uidAt(slot), uid);
        EXPECT_EQ(uids.insert(uid), slot) << "an existing uid keeps its slot";
        seen.insert(slot);
    }
    // As many distinct slots as uids means that no two share one.
    EXPECT_EQ(seen.size(), live.size());
    EXPECT_EQ(uids.find(QStringLiteral("uid-1-4")), UidSlots::kNone);
    // Each of the first two rounds leaves 1'667 uids, the multiples of three, and the third adds
    // 5'000 before it removes any. That peak is 8'334.
    EXPECT_EQ(uids.slotCount(), size_t(1'667 * 2 + 5'000)) << "never more slots than uids alive at once";
}

TEST(VectorIndex, DotProductCoversEveryComponentWhateverTheLength) {
    // Lengths on both sides of 8, and 259 as 256 plus 3, leave a remainder for code that works in
    // blocks. Twice the sum of 1 to n is n * (n + 1), so 9 gives 90 and a skipped component shows.
    for (int n : {0, 1, 7, 8, 9, 256, 259}) {
        SCOPED_TRACE(n);
        std::vector<float> a(static_cast<size_t>(n));
        std::vector<float> b(static_cast<size_t>(n));
        std::iota(a.begin(), a.end(), 1.0f);
        std::fill(b.begin(), b.end(), 2.0f);
        EXPECT_FLOAT_EQ(dotProduct(a.data(), b.data(), n), float(n) * float(n + 1));
    }
}

TEST(FiredTags, TheBestTagAndARunnerUpWithinTheSpread) {
    const tesra::ai::TagVectors table{.table = {{QStringLiteral("invoice"), {0.9f, 0}},
                                                {QStringLiteral("receipt"), {0.86f, 0}},
                                                {QStringLiteral("bill"), {0.86f, 0}},
                                                {QStringLiteral("travel"), {0.5f, 0}}},
                                      .dim = 2};
    struct Case {
        const char* name;
        double floor;
        double spread;
        QStringList want;
    };
    // The scores are 0.9, 0.86 twice and 0.5. The gap of 0.04 fits a spread of 0.06 but not 0.03,
    // and of the two equals only "bill" fires, being first by name.
    const QList<Case> cases{
        {"runner-up by name among equals", 0.4, 0.06, {"invoice", "bill"}},
        {"runner-up beyond the spread", 0.4, 0.03, {"invoice"}},
        {"runner-up below the floor", 0.88, 0.06, {"invoice"}},
        {"best below the floor", 0.95, 0.06, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firedTags(table, {1, 0}, c.floor, c.spread), c.want);
    }
    // Floor 0 and spread 1 would let tags through, so only the length mismatch can empty the
    // result.
    EXPECT_TRUE(firedTags(table, {1, 0, 0}, 0, 1).isEmpty()) << "another dimension";
}

} // namespace
