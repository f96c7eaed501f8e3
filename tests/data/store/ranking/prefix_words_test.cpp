#include "data/store/ranking/prefix_words.h"

#include "data/store/ranking/ranking_test.h"
#include "data/store/ranking/term_stems.h"
#include "data/store/ranking/word_rank.h"
#include "data/store/savepoint.h"

#include <gtest/gtest.h>

using namespace tesra::store;
using namespace tesra::store::test;

namespace {

// A typed prefix of three letters or more is walked as the OR of its words where that matches the same rows with the
// same hit counts, and as the prefix otherwise: a word the tokenizer stems again ("agreed" is kept as "agre", which
// a query would make "agr"), weights that are not whole numbers, too many words, none. Either way the page and count
// are bm25()'s over every match.
TEST_F(RankingTest, APrefixWalkedAsItsWordsRanksAsBm25) {
    writeInTurn({QStringLiteral("time timeout timer ticket"), QStringLiteral("timeout timeout network"),
                 QStringLiteral("agreed agreement agreeable"), QStringLiteral("agree agreed")},
                40, 800);
    QList<tesra::models::Tesra> more;
    QString many;
    for (int w = 0; w <= PrefixWords::kMostWords; ++w)
        many += QStringLiteral(" wor%1k").arg(QChar(u'a' + w));
    more.append(item(900, many.trimmed()));
    // The prefix's hits in column order, the words' in word order: weights that are not whole numbers would add up
    // to another double.
    for (int i = 0; i < 6; ++i) {
        tesra::models::Tesra mixed = item(910 + i, QStringLiteral("timeout timeout"));
        mixed.title = QStringLiteral("timer");
        mixed.tags = {QStringLiteral("time")};
        more.append(mixed);
    }
    writer.upsertMany(more);
    const std::vector<double> fractions{0.0, 14.1, 10.3, 3.7, 5.9};
    struct Case {
        const char* typed;
        const std::vector<double>* weights;
        bool asWords;
    };
    const Case cases[] = {
        {R"("tim"*)", &kWeights, true},
        {R"("timeo"*)", &kWeights, true},
        {R"("tim"*)", &fractions, false},
        {R"("agr"*)", &kWeights, false},
        {R"("ti"*)", &kWeights, false},
        {R"("zzz"*)", &kWeights, false},
        {R"("wor"*)", &kWeights, false},
        {R"("worak"*)", &kWeights, true},
        {R"("network"* AND "tim"*)", &kWeights, true},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(testing::Message() << c.typed << (c.weights == &fractions ? " weights not whole" : ""));
        TesraDb fresh = TesraDb::openReader(path);
        tesra::sql::Database& db = fresh.connection();
        const std::unique_ptr<TermStems> stems = TermStems::of(db.handle());
        ASSERT_TRUE(stems);
        const QStringList terms = *PrefixRanking::termsOf(typed);
        {
            const Savepoint snapshot(db);
            EXPECT_EQ(PrefixWords::of(db, *stems, terms.back(), *c.weights).has_value(), c.asWords);
        }
        QString weightList;
        for (const double w : *c.weights)
            weightList += QStringLiteral(", %1").arg(w);
        const QList<std::pair<qint64, double>> all = scoresOf(db, typed, weightList).builtin;
        for (const int limit : {1, 3, 40}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit);
            // Asked twice: walked while not known, then learnt between reads.
            for (int asked = 0; asked < 2; ++asked) {
                expectRankedAsBm25(db, typed, *c.weights, limit, all);
                while (WordRank::learnWanted(db)) {
                }
            }
        }
    }
}

} // namespace
