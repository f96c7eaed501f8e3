#include "data/store/ranking/ranking_test.h"
#include "data/store/ranking/word_rank.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tesra::store;
using namespace tesra::store::test;

namespace {

// Between reads the connection learns the word typed last with one more letter, alone or as an AND's last word, so
// that the next keystroke needs no walk; the next keystroke's page and count are bm25()'s over every match, also
// when the history changed after the guess was learnt. A word typed later takes the place of the one guessed at, and
// a word of one letter is not guessed from.
TEST_F(RankingTest, TheNextKeystrokeIsLearntBetweenReads) {
    writeInTurn({QStringLiteral("time ticket network"), QStringLiteral("timeout tire"),
                 QStringLiteral("tiny network timer"), QStringLiteral("zebra zeal")},
                24, 800);
    struct Case {
        const char* typed;
        const char* next;
        std::function<void()> between;
    };
    const Case cases[] = {
        {R"("ti"*)", R"("tim"*)", [] {}},
        {R"("ti"*)", R"("tin"*)", [&] { writer.upsert(item(900, QStringLiteral("tiny tiny network"))); }},
        {R"("tim"*)", R"("time"*)", [&] { writer.deleteItem(QStringLiteral("u801")); }},
        {R"("network"* AND "ti"*)", R"("network"* AND "tic"*)", [] {}},
        {R"("network"* AND "tim"*)", R"("network"* AND "time"*)",
         [&] { writer.upsert(item(901, QStringLiteral("network time time"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << " then " << c.next);
        TesraDb fresh = TesraDb::openReader(path);
        tesra::sql::Database& db = fresh.connection();
        for (const int limit : {1, 4, 40}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit);
            expectRankedAsBm25(db, QString::fromUtf8(c.typed), kWeights, limit,
                               scoresOf(db, QString::fromUtf8(c.typed), kWeightArgs).builtin);
        }
        while (WordRank::learnWanted(db)) {
        }
        c.between();
        const QString next = QString::fromUtf8(c.next);
        const QList<std::pair<qint64, double>> all = scoresOf(db, next, kWeightArgs).builtin;
        const qint64 walks = WordRank::prefixWalks(db);
        for (const int limit : {1, 4, 40}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit);
            expectRankedAsBm25(db, next, kWeights, limit, all);
        }
        EXPECT_EQ(WordRank::prefixWalks(db), walks) << "the next keystroke was learnt";
    }
    // Typed one after the other, before and after the guesses are learnt: the last word is the one guessed at, and
    // the guesses at the word before it that were not asked for are dropped.
    TesraDb fresh = TesraDb::openReader(path);
    tesra::sql::Database& db = fresh.connection();
    const auto type = [&](const char* typed) {
        expectRankedAsBm25(db, QString::fromUtf8(typed), kWeights, 4,
                           scoresOf(db, QString::fromUtf8(typed), kWeightArgs).builtin);
    };
    const auto learn = [&] {
        while (WordRank::learnWanted(db)) {
        }
    };
    const auto knows = [&](const char* term) { return WordRank::knowsPrefix(db, QString::fromUtf8(term), kWeights); };
    type(R"("ti"*)");
    type(R"("ze"*)");
    learn();
    EXPECT_TRUE(knows(R"("zeb"*)"));
    EXPECT_FALSE(knows(R"("tim"*)"));
    type(R"("ti"*)");
    learn();
    EXPECT_TRUE(knows(R"("tim"*)"));
    EXPECT_TRUE(knows(R"("tin"*)"));
    EXPECT_FALSE(knows(R"("zeb"*)"));
    type(R"("tim"*)");
    learn();
    EXPECT_TRUE(knows(R"("tim"*)")) << "asked for since it was guessed";
    EXPECT_FALSE(knows(R"("tin"*)"));
    // A word typed alone leads the join of an AND typed on from it, made ready between reads; the history changes
    // before the AND is typed.
    type(R"("network"*)");
    learn();
    writer.deleteItem(QStringLiteral("u800"));
    type(R"("network"* AND "tim"*)");
    // A word of one letter is not guessed from: its extensions hold most of the index.
    type(R"("n"*)");
    learn();
    EXPECT_FALSE(knows(R"("ne"*)"));
}

} // namespace
