#include "data/search/rank_fusion.h"

#include "search_fixture.h"

namespace tesra::search {
namespace {

TEST(RankFusion, WeightsRanksAndTies) {
    // With k = 60: first in a leg of weight 2 scores 2/61, second in two legs of weight 1 scores 2/62. The
    // third list has no weight of its own and weighs 1.0, so "y" and "z" tie at 1/61 and go by uid.
    EXPECT_EQ(rrfFuse({{"x"}, {"z", "b"}, {"y", "b"}}, std::nullopt, std::nullopt, {2.0, 1.0}, 1.0),
              (QStringList{"x", "b", "y", "z"}));
    // A uid listed twice in one list counts twice.
    EXPECT_EQ(rrfFuse({{"a", "b", "b"}}, std::nullopt, std::nullopt, {}, 1.0), (QStringList{"b", "a"}));
    // k sets the balance between top places and agreement between legs.
    const QList<QStringList> legs{{"a", "c"}, {"b", "p", "q", "r", "s", "c"}};
    EXPECT_EQ(rrfFuse(legs, std::nullopt, std::nullopt, {}, 1.0).first(), QStringLiteral("c"));
    EXPECT_EQ(rrfFuse(legs, std::nullopt, std::nullopt, {}, 1.0, 0).mid(0, 3), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(rrfFuse({}, std::nullopt, std::nullopt, {}, 1.0).isEmpty());
}

TEST(RankFusion, KeptBoostAndFactors) {
    const QList<QStringList> legs{{"a", "b", "c"}};
    const QSet<QString> kept{"c", "zz"};
    // 1/63 * 1.01 stays below 1/62; 1/63 * 1.05 passes 1/61. A kept uid in no list stays out.
    EXPECT_EQ(rrfFuse(legs, kept, std::nullopt, {}, 1.01), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(rrfFuse(legs, kept, std::nullopt, {}, 1.05), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(rrfFuse(legs, kept, std::nullopt, {}, 1.0), (QStringList{"a", "b", "c"}));
    const QHash<QString, double> factors{{"c", 1.5}, {"b", 1.0}, {"ghost", 1.5}};
    EXPECT_EQ(rrfFuse(legs, std::nullopt, factors, {}, 1.0), (QStringList{"c", "a", "b"}));
    // Boost and factor multiply: either alone lifts "d" one place, both lift it to the top.
    const QList<QStringList> four{{"a", "b", "c", "d"}};
    EXPECT_EQ(rrfFuse(four, QSet<QString>{"d"}, std::nullopt, {}, 1.04), (QStringList{"a", "d", "b", "c"}));
    EXPECT_EQ(rrfFuse(four, QSet<QString>{"d"}, QHash<QString, double>{{"d", 1.04}}, {}, 1.04),
              (QStringList{"d", "a", "b", "c"}));
}

TEST(RankFusion, CandidatesKeepTheirFirstPlace) {
    EXPECT_EQ(unionInOrder({{"b", "a"}, {}, {"c", "b", "d", "c"}}), (QStringList{"b", "a", "c", "d"}));
}

} // namespace
} // namespace tesra::search
