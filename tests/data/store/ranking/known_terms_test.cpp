// A session types many distinct words, most of which match few rows or none: the memory of learnt terms stays
// within its bound, and the pages ranked from it stay bm25()'s.
#include "data/store/ranking/prefix_ranking.h"
#include "data/store/ranking/ranking_test.h"
#include "data/store/ranking/word_rank.h"
#include "data/store/savepoint.h"

#include <gtest/gtest.h>

#include <random>

using namespace tesra::store;
using namespace tesra::store::test;

namespace {

using KnownTermsTest = RankingTest;

// A made-up word: mostly letters no stored word starts with, now and then a start of one that is stored.
QString randomTerm(std::mt19937& rng) {
    static const QStringList starts{"se", "ser", "netw", "quar", "rep", "tim", "dra", "alp", "zu", "set"};
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> length(3, 9);
    QString term = rng() % 8 == 0 ? starts[qsizetype(rng() % starts.size())] : QString();
    for (int n = length(rng); term.size() < n;)
        term += QChar(letter(rng));
    return u'"' + term + QStringLiteral("\"*");
}

TEST_F(KnownTermsTest, ManyDistinctTermsAreKeptWithinTheBoundAndPagesStayExact) {
    tesra::sql::Database& db = reader->connection();
    std::mt19937 rng(42);
    const QStringList probes{R"("se"*)", R"("netw"*)", R"("ser"*)", R"("report"*)"};
    qsizetype mostKept = 0;
    for (int i = 0; i < PrefixRanking::kMaxKnown + 600; ++i) {
        {
            const Savepoint snapshot(db);
            ASSERT_TRUE(WordRank::bestOfPrefix(db, randomTerm(rng), kWeights, 10));
        }
        mostKept = std::max(mostKept, WordRank::knownPrefixes(db));
        if (i % 500 == 0) {
            for (const QString& probe : probes) {
                SCOPED_TRACE(probe.toStdString());
                {
                    const Savepoint snapshot(db);
                    ASSERT_TRUE(WordRank::bestOfPrefix(db, probe, kWeights, 10));
                }
                expectRankedAsBm25(db, probe, kWeights, 10,
                                   scoresOf(db, probe, QStringLiteral(", 0.0, 14.0, 10.0, 3.0, 5.0")).builtin);
            }
        }
    }
    EXPECT_LE(mostKept, PrefixRanking::kMaxKnown);
    EXPECT_GT(mostKept, PrefixRanking::kMaxKnown / 2);
    // A term had from the rows of a shorter one still narrows from it once many others came and went.
    for (const QString& probe : {QStringLiteral("\"netwo\"*"), QStringLiteral("\"serve\"*")}) {
        SCOPED_TRACE(probe.toStdString());
        const qint64 narrowed = WordRank::prefixNarrowings(db);
        expectRankedAsBm25(db, probe, kWeights, 10,
                           scoresOf(db, probe, QStringLiteral(", 0.0, 14.0, 10.0, 3.0, 5.0")).builtin);
        EXPECT_GT(WordRank::prefixNarrowings(db), narrowed);
    }
}

} // namespace
