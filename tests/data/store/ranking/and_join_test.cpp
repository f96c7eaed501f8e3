#include "data/store/ranking/word_rank.h"

#include "data/store/ranking/ranking_test.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tesra::store;
using namespace tesra::store::test;

namespace {

class AndJoinTest : public RankingTest {
protected:
    // The page and count the reader gives for the expression typed now, against bm25() over every match.
    void expectSameAsBm25(const QString& expression) {
        tesra::sql::Database& db = reader->connection();
        const QList<std::pair<qint64, double>> all = scoresOf(db, expression, kWeightArgs).builtin;
        for (const int limit : {1, 4, 500}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit);
            expectRankedAsBm25(db, expression, kWeights, limit, all);
        }
    }
};

// The keystrokes of an AND on one connection, most of them keeping the word that leads the join while the history
// changes under it: a lead row rewritten without the word, one deleted, one added, the lead word later in the
// expression, a third word, another lead and back; and queries typed again, with and without a change since.
// Between keystrokes the terms met are learnt, as between reads.
TEST_F(AndJoinTest, KeystrokesOfAnAndRankAsBm25WhileTheHistoryChangesUnderTheirLead) {
    writer.upsertMany({item(700, QStringLiteral("network timeout the")), item(701, QStringLiteral("network the sea")),
                       item(702, QStringLiteral("zulu network time"))});
    struct Step {
        const char* change;
        std::function<void()> apply;
        const char* typed;
    };
    const Step steps[] = {
        {"none", [] {}, R"("network"*)"},
        {"none", [] {}, R"("network"* AND "t"*)"},
        {"a lead row rewritten without the word", [&] { writer.upsert(item(700, QStringLiteral("sea timeout the"))); },
         R"("network"* AND "ti"*)"},
        {"a lead row added", [&] { writer.upsert(item(703, QStringLiteral("network timeout timeout"))); },
         R"("network"* AND "tim"*)"},
        {"a lead row deleted", [&] { writer.deleteItem(QStringLiteral("u701")); }, R"("network"* AND "time"*)"},
        {"none", [] {}, R"("network"* AND "timeout"*)"},
        {"none", [] {}, R"("network"* AND "time"*)"},
        {"none", [] {}, R"("the"* AND "network"*)"},
        {"a row of all three added", [&] { writer.upsert(item(704, QStringLiteral("the network timeout"))); },
         R"("the"* AND "network"* AND "t"*)"},
        {"none", [] {}, R"("zulu"* AND "network"*)"},
        {"a lead row rewritten with the word twice",
         [&] { writer.upsert(item(703, QStringLiteral("network network timeout the"))); }, R"("network"* AND "t"*)"},
        {"a row of the second word only added", [&] { writer.upsert(item(705, QStringLiteral("timeout"))); },
         R"("network"* AND "t"*)"},
        {"a row of the second word only deleted", [&] { writer.deleteItem(QStringLiteral("u705")); },
         R"("network"* AND "timeout"*)"},
        {"a row of both rewritten", [&] { writer.upsert(item(704, QStringLiteral("the network network timeout"))); },
         R"("network"* AND "timeout"*)"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.typed << " after change: " << step.change);
        step.apply();
        expectSameAsBm25(QString::fromUtf8(step.typed));
        while (WordRank::learnWanted(reader->connection())) {
        }
    }
}

} // namespace
