#include "data/store/ranking/word_rank.h"

#include "data/sqlite/sql_error.h"
#include "data/sqlite/statement.h"
#include "data/store/ranking/ranking_test.h"
#include "data/store/savepoint.h"
#include "data/store/tags/tag_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

// Expressions that weigh columns, phrases, prefixes of one and two letters (most items match) and rare words.
const char* const kExpressions[] = {
    R"("s"*)",
    R"("se"*)",
    R"("server"*)",
    R"("network"* AND "t"*)",
    R"("quarterly report")",
    R"(("report"*) NOT "draft")",
    R"("alpha"* OR "zulu"*)",
    R"(named : "s"*)",
    R"("o"*)",
};

class WordRankTest : public RankingTest {
protected:
    // On the reader, which ranks from memory, every row scores exactly as bm25() scores it, and the memory of
    // typed prefixes (short, long, a phrase, one that matches nothing, and ANDs of them) gives for every limit the rows
    // bm25() puts up to the limit-th, ties included. A change of a few rows is caught up with; after a larger one the
    // prefixes are learnt again.
    void expectSameScores(const char* when, bool learnt = false) {
        SCOPED_TRACE(when);
        for (const char* expression : kExpressions) {
            SCOPED_TRACE(expression);
            for (const QString& weights : {QString(), kWeightArgs}) {
                const Scores scores = scoresOf(reader->connection(), QString::fromUtf8(expression), weights);
                EXPECT_EQ(scores.ours, scores.builtin);
            }
        }
        tesra::sql::Database& db = reader->connection();
        for (const char* typed : {R"("s"*)", R"("se"*)", R"("o"*)", R"("t"*)", R"("Q"*)", R"("ser"*)", R"("settings"*)",
                                  R"("netw"*)", R"("quarterly rep"*)", R"("zzz"*)", R"("netw"* AND "t"*)",
                                  R"("s"* AND "quarterly rep"* AND "o"*)", R"("zulu"* AND "zzz"*)"}) {
            const QString expression = QString::fromUtf8(typed);
            const QList<std::pair<qint64, double>> all = scoresOf(db, expression, kWeightArgs).builtin;
            for (const int limit : {1, 4, 25, 500}) {
                SCOPED_TRACE(testing::Message() << typed << " limit " << limit);
                const Savepoint snapshot(db);
                const qint64 walks = WordRank::prefixWalks(db);
                const std::optional<RankedRows> best = WordRank::bestOfPrefix(db, expression, kWeights, limit);
                // Learnt when first asked for and after large changes; kept current otherwise.
                if (WordRank::prefixWalks(db) != walks) {
                    EXPECT_TRUE(learnt && limit == 1) << "learnt again";
                }
                ASSERT_TRUE(best);
                EXPECT_EQ(best->matches, all.size());
                EXPECT_EQ(rankedRows(best->rows), bestOf(all, limit));
            }
        }
    }
};

// The memory follows every way the index changes: rewritten, removed, a removed row's id taken again, the
// whole history cleared, tags renamed over all items, the index rebuilt.
TEST_F(WordRankTest, ScoresExactlyAsBm25ThroughEveryChangeOfTheIndex) {
    expectSameScores("loaded", true);
    struct Change {
        const char* name;
        std::function<void()> change;
        bool learnt = false;
    };
    const Change changes[] = {
        {"rewritten longer", [&] { writer.upsert(item(5, contentOf(5) + QStringLiteral(" server sea settings"))); }},
        {"new item", [&] { writer.upsert(item(100, QStringLiteral("s"))); }},
        {"deleted", [&] { writer.deleteItem(QStringLiteral("u7")); }},
        {"newest deleted and its id taken again",
         [&] {
             writer.deleteItem(QStringLiteral("u100"));
             writer.upsert(item(101, QStringLiteral("sea sea sea server settings of the quarterly report")));
         }},
        {"tag renamed",
         [&] { TagEdits(writer).renameTag(QStringLiteral("sql"), QStringLiteral("structured query"), false); }},
        {"many rewritten",
         [&] {
             QList<Tesra> items;
             for (int i = 0; i < 60; ++i)
                 items.append(item(i, contentOf(i + 1)));
             for (int i = 400; i < 700; ++i)
                 items.append(item(i, contentOf(i)));
             writer.upsertMany(items);
         },
         true},
        {"rebuilt", [&] { writer.reindexAll(); }, true},
        {"history cleared",
         [&] {
             writer.upsert(item(200, QStringLiteral("kept server")).copyWith({.promoted = true}));
             writer.clearUnpromoted(kNow, false);
         },
         true},
    };
    for (const Change& change : changes) {
        change.change();
        expectSameScores(change.name, change.learnt);
    }
}

// The rows tesra_bm25_best keeps hold the best rows by bm25(), ties at the cut included, for any limit: the
// page taken from them is the page taken from every match.
TEST_F(WordRankTest, TheRowsKeptAsBestHoldTheBestPageForEveryLimit) {
    // Items with the same text score the same: ties, some of them at the cut.
    QList<Tesra> twins;
    for (int i = 300; i < 340; ++i)
        twins.append(item(i, contentOf(i % 4)));
    writer.upsertMany(twins);
    const auto pageOf = [&](const QString& sql, const QString& expression, int limit) {
        tesra::sql::Statement st = reader->connection().prepare(sql);
        st.bind(1, expression).bind(2, qint64(limit));
        QList<qint64> rows;
        while (st.step())
            rows.append(st.int64(0));
        return rows;
    };
    const QString weights = columnWeightsSql();
    const QString everyMatch = QStringLiteral("SELECT rowid FROM tesras_fts WHERE tesras_fts MATCH ?1 "
                                              "ORDER BY bm25(tesras_fts, %1), rowid DESC LIMIT ?2")
                                   .arg(weights);
    const QString keptOnly = QStringLiteral("SELECT id FROM (SELECT rowid AS id, tesra_bm25_best(tesras_fts, ?2, %1) "
                                            "AS score FROM tesras_fts WHERE tesras_fts MATCH ?1) WHERE score IS NOT "
                                            "NULL ORDER BY score, id DESC LIMIT ?2")
                                 .arg(weights);
    for (const char* expression : kExpressions) {
        for (const int limit : {1, 3, 10, 50, 500}) {
            SCOPED_TRACE(QStringLiteral("%1 limit %2").arg(QString::fromUtf8(expression)).arg(limit).toStdString());
            const QList<qint64> expected = pageOf(everyMatch, QString::fromUtf8(expression), limit);
            EXPECT_EQ(pageOf(keptOnly, QString::fromUtf8(expression), limit), expected);
        }
    }
}

// A query of terms the connection does not know yet is answered without learning them, with the rows bm25()
// gives (ties at the cut included, many of them among the 60 items), whether none, some or all of an AND's terms
// are known; the terms are learnt between reads afterwards, and then answered from memory the same.
TEST_F(WordRankTest, TermsNotKnownYetRankAsBm25AndAreLearntAfterwards) {
    QList<Tesra> twins;
    for (int i = 300; i < 340; ++i)
        twins.append(item(i, contentOf(i % 4)));
    // One-word items score best for their word and all the same: the page's cut falls inside their tie, after
    // rows that cannot make the page were met and dropped on the way.
    for (int i = 400; i < 480; ++i)
        twins.append(textItem(QStringLiteral("u%1").arg(i),
                              i % 3 ? QStringLiteral("zebra") : QStringLiteral("zebra crossing"), i));
    writer.upsertMany(twins);
    const char* const typed[] = {R"("s"*)",
                                 R"("se"*)",
                                 R"("ser"*)",
                                 R"("settings"*)",
                                 R"("netw"*)",
                                 R"("quarterly rep"*)",
                                 R"("zzz"*)",
                                 R"("zeb"*)",
                                 R"("netw"* AND "t"*)",
                                 R"("s"* AND "quarterly rep"* AND "o"*)",
                                 R"("zulu"* AND "zzz"*)",
                                 R"("the"* AND "sea"*)",
                                 R"("z"* AND "c"*)"};
    const std::vector<double> asWritten = kWeights;
    for (const char* text : typed) {
        const QString expression = QString::fromUtf8(text);
        const QList<std::pair<qint64, double>> all = scoresOf(reader->connection(), expression, kWeightArgs).builtin;
        const QStringList terms = *PrefixRanking::termsOf(expression);
        for (const int limit : {1, 2, 4, 25, 500}) {
            SCOPED_TRACE(testing::Message() << text << " limit " << limit);
            // Known before the query: nothing, the first term, every term but the first, everything.
            for (int known = 0; known < 4; ++known) {
                SCOPED_TRACE(testing::Message() << "known " << known);
                TesraDb fresh = TesraDb::openReader(path);
                tesra::sql::Database& db = fresh.connection();
                for (qsizetype t = 0; t < terms.size(); ++t) {
                    const bool learnt = known == 3 || (known == 1 && t == 0) || (known == 2 && t > 0);
                    if (!learnt) continue;
                    const Savepoint snapshot(db);
                    (void)WordRank::bestOfPrefix(db, terms[t], asWritten, 1);
                }
                const qint64 walks = WordRank::prefixWalks(db);
                expectRankedAsBm25(db, expression, asWritten, limit, all);
                // Only an AND of which no term is known learns one (its longest) before answering.
                EXPECT_EQ(WordRank::prefixWalks(db) - walks, known == 0 && terms.size() > 1 ? 1 : 0);
                while (WordRank::learnWanted(db)) {
                }
                const qint64 learnt = WordRank::prefixWalks(db);
                const Savepoint snapshot(db);
                const std::optional<RankedRows> again = WordRank::rankPrefix(db, expression, asWritten, limit);
                ASSERT_TRUE(again);
                EXPECT_EQ(WordRank::prefixWalks(db), learnt) << "every term learnt between reads";
                EXPECT_EQ(again->matches, all.size());
                EXPECT_EQ(rankedRows(again->rows), bestOf(all, limit));
            }
        }
    }
}

// A prefix not known whose word extends one the connection knows ("ser" after "se", "serve" after "serv", which
// the index stems alike), alone or in an AND, is ranked from the known prefix's rows, less the hits of the words it
// no longer starts, exactly as bm25() ranks every match; also after the history changed under the known prefix,
// and with weights it cannot subtract exactly or a phrase, which it ranks by a walk instead.
TEST_F(WordRankTest, ALongerPrefixRanksFromTheRowsOfAShorterOneAsBm25) {
    QList<Tesra> more;
    for (int i = 400; i < 480; ++i)
        more.append(textItem(QStringLiteral("u%1").arg(i),
                             i % 3 ? QStringLiteral("zebra") : QStringLiteral("zebras zebu zeal"), i));
    writer.upsertMany(more);
    // Where many of the known prefix's hits would go ("sea" and "settings" of "se"), the term is walked instead.
    struct Case {
        const char* known;
        const char* asked;
        bool narrowed;
    };
    const Case cases[] = {
        {R"("s"*)", R"("se"*)", false},
        {R"("se"*)", R"("ser"*)", false},
        {R"("ser"*)", R"("serve"*)", true},
        {R"("serv"*)", R"("serve"*)", true},
        {R"("serv"*)", R"("server"*)", true},
        {R"("set"*)", R"("settings"*)", true},
        {R"("z"*)", R"("zeb"*)", false},
        {R"("ze"*)", R"("zeb"*)", true},
        {R"("ti"*)", R"("network"* AND "tim"*)", true},
        {R"("zeb"*)", R"("zebras"*)", true},
        {R"("q"*)", R"("quarterly rep"*)", false},
        {R"("zeb"*)", R"("zebr"*)", true},
        {R"("zeb"*)", R"("zeb"* AND "zebr"*)", true},
        {R"("netw"*)", R"("network"* AND "t"*)", true},
        {R"("set"*)", R"("s"* AND "settings"*)", true},
        {R"("se"*)", R"("t"*)", false},
    };
    const std::vector<double> halves{0.0, 14.5, 10.0, 3.0, 5.0};
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "the history changed after the short prefix was learnt" : "as learnt");
        for (const Case& c : cases) {
            for (const std::vector<double>* weights : {&kWeights, &halves}) {
                const QString asked = QString::fromUtf8(c.asked);
                QString weightList;
                for (const double w : *weights)
                    weightList += QStringLiteral(", %1").arg(w);
                const QList<std::pair<qint64, double>> all = scoresOf(reader->connection(), asked, weightList).builtin;
                for (const int limit : {1, 3, 40}) {
                    SCOPED_TRACE(testing::Message() << c.known << " then " << c.asked << " limit " << limit
                                                    << (weights == &halves ? " weights not whole" : ""));
                    TesraDb fresh = TesraDb::openReader(path);
                    tesra::sql::Database& db = fresh.connection();
                    {
                        const Savepoint snapshot(db);
                        (void)WordRank::bestOfPrefix(db, QString::fromUtf8(c.known), *weights, 1);
                    }
                    if (changed) {
                        writer.upsert(textItem(QStringLiteral("late%1").arg(limit),
                                               QStringLiteral("zebras serve settings sea"), 900 + limit));
                        writer.deleteItem(QStringLiteral("u401"));
                    }
                    const QList<std::pair<qint64, double>> now =
                        changed ? scoresOf(db, asked, weightList).builtin : all;
                    const qint64 narrowings = WordRank::prefixNarrowings(db);
                    const Savepoint snapshot(db);
                    const std::optional<RankedRows> best = WordRank::rankPrefix(db, asked, *weights, limit);
                    ASSERT_TRUE(best);
                    const bool narrowed = c.narrowed && weights == &kWeights;
                    EXPECT_EQ(WordRank::prefixNarrowings(db) - narrowings, narrowed ? 1 : 0);
                    EXPECT_EQ(best->matches, now.size());
                    EXPECT_EQ(rankedRows(best->rows), bestOf(now, limit));
                    // Learnt first between reads (a word had from the shorter prefix's rows without a walk), it
                    // ranks the same; what is learnt after it are guesses at the next keystroke.
                    const qint64 walks = WordRank::prefixWalks(db);
                    EXPECT_TRUE(WordRank::learnWanted(db));
                    if (narrowed && !asked.contains(u' ')) {
                        EXPECT_EQ(WordRank::prefixWalks(db), walks);
                    }
                    while (WordRank::learnWanted(db)) {
                    }
                    const std::optional<RankedRows> again = WordRank::rankPrefix(db, asked, *weights, limit);
                    ASSERT_TRUE(again);
                    EXPECT_EQ(again->matches, now.size());
                    EXPECT_EQ(rankedRows(again->rows), bestOf(now, limit));
                }
            }
        }
    }
}

// A read that waits stops the learning of a term also once its walk is over and its rows are being packed (tens of
// milliseconds for a letter of a large history, where SQLite's progress handler no longer looks), at any pass of
// the packing: the term is not kept half packed. Once no read waits it is learnt whole and ranks as bm25().
TEST_F(WordRankTest, PackingATermLearntGivesWayToAWaitingRead) {
    struct Case {
        const char* name;
        const char* known; // learnt first: the term is had from its rows
        const char* term;
    };
    const Case cases[] = {
        {"a letter, walked", nullptr, R"("s"*)"},
        {"a word, walked", nullptr, R"("settings"*)"},
        {"narrowed from a known prefix", R"("ser"*)", R"("serv"*)"},
    };
    for (const Case& c : cases) {
        const QString term = QString::fromUtf8(c.term);
        const QList<std::pair<qint64, double>> all = scoresOf(reader->connection(), term, kWeightArgs).builtin;
        for (const int stopAt : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << c.name << ", stopped at look " << stopAt);
            TesraDb fresh = TesraDb::openReader(path);
            tesra::sql::Database& db = fresh.connection();
            if (c.known) {
                const Savepoint snapshot(db);
                (void)WordRank::bestOfPrefix(db, QString::fromUtf8(c.known), kWeights, 1);
            }
            {
                const Savepoint snapshot(db);
                (void)WordRank::rankPrefix(db, term, kWeights, 1);
            }
            int looks = 0;
            WordRank::giveWayWhen(db, [&looks, stopAt] { return ++looks >= stopAt; });
            try {
                (void)WordRank::learnWanted(db);
                ADD_FAILURE() << "learnt while a read waited";
            } catch (const tesra::sql::SqlError& e) {
                EXPECT_TRUE(e.isInterrupt());
            }
            EXPECT_FALSE(WordRank::knowsPrefix(db, term, kWeights));

            WordRank::giveWayWhen(db, {});
            const qint64 narrowings = WordRank::prefixNarrowings(db);
            EXPECT_TRUE(WordRank::learnWanted(db));
            ASSERT_TRUE(WordRank::knowsPrefix(db, term, kWeights));
            EXPECT_EQ(WordRank::prefixNarrowings(db) - narrowings, c.known ? 1 : 0);
            for (const int limit : {1, 25}) {
                const Savepoint snapshot(db);
                const std::optional<RankedRows> best = WordRank::rankPrefix(db, term, kWeights, limit);
                ASSERT_TRUE(best);
                EXPECT_EQ(best->matches, all.size());
                EXPECT_EQ(rankedRows(best->rows), bestOf(all, limit));
            }
        }
    }
}

TEST_F(WordRankTest, AConnectionThatCannotReadTheLogStillScoresAsBm25) {
    writer.connection().exec(QStringLiteral("DROP TABLE index_changes"));
    TesraDb late = TesraDb::openReader(path);
    const Scores scores = scoresOf(late.connection(), QStringLiteral(R"("s"*)"), {});
    ASSERT_FALSE(scores.builtin.isEmpty());
    EXPECT_EQ(scores.ours, scores.builtin);
}

} // namespace
