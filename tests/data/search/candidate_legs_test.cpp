#include "data/search/candidate_legs.h"

#include "data/search/lexical_hybrid.h"
#include "data/search/personal_factors.h"
#include "data/search/query_page.h"
#include "search_fixture.h"

namespace tesra::search::test {
namespace {

using models::Scope;

class CandidateLegsTest : public SearchTest {
protected:
    void SetUp() override {
        add(item("held", "network timeout held", 40).copyWith({.tags = QStringList{"email"}}));
        db.holdOldest(1);
        add(item("n1", "network timeout on the server", 1));
        add(item("n2", "server restarted after a network partition", 2).copyWith({.promoted = true}));
        add(item("n3", "Crème brûlée recipe", 3));
        add(item("e1", "write to alice", 4).copyWith({.tags = QStringList{"email"}}));
        add(item("e2", "call bob about the server", 5).copyWith({.userTags = QStringList{"Phone"}}));
        add(item("e3", "old mail", 6).copyWith({.tags = QStringList{"email"}}));
        add(item("p1", "password reset", 7));
    }
};

TEST_F(CandidateLegsTest, FullTextLegRanksAndRetries) {
    EXPECT_EQ(ftsCandidates(db, QStringLiteral("network timeout"), Scope::all), QStringList{"n1"});
    // Nothing holds both words: the any-word retry answers.
    EXPECT_EQ(ftsCandidates(db, QStringLiteral("partition timeout"), Scope::all).size(), 2);
    EXPECT_EQ(ftsCandidates(db, QStringLiteral("pass word"), Scope::all), QStringList{"p1"});
    EXPECT_EQ(ftsCandidates(db, QStringLiteral("network"), Scope::vault), QStringList{"n2"});
    EXPECT_EQ(ftsCandidates(db, QStringLiteral("network"), Scope::all, kNow - kDay), QStringList{"n1"});
    EXPECT_TRUE(ftsCandidates(db, QStringLiteral("-network"), Scope::all).isEmpty());
    // Without held rows the leg ranks on the index alone, to the same answers.
    db.deleteItem(QStringLiteral("held"));
    EXPECT_EQ(ftsCandidates(db, QStringLiteral("network timeout"), Scope::all), QStringList{"n1"});
    EXPECT_EQ(ftsCandidates(db, QStringLiteral("pass word"), Scope::all), QStringList{"p1"});
    EXPECT_EQ(ftsCandidates(db, QStringLiteral("server"), Scope::all), (QStringList{"n1", "n2", "e2"}));
    // A failing full-text statement is a leg with no hits, not a failed search.
    exec("DROP TABLE tesras_fts");
    EXPECT_TRUE(ftsCandidates(db, QStringLiteral("network"), Scope::all).isEmpty());
}

TEST_F(SearchTest, EqualScoresRankNewestFirstInTheLegsAsOnThePage) {
    // Stored oldest first, so the index's own order would put the oldest first.
    for (int i = 0; i < 3; ++i)
        add(item(QStringLiteral("t%1").arg(i), QStringLiteral("same words"), 10 - i));
    const QStringList newestFirst{"t2", "t1", "t0"};
    EXPECT_EQ(ftsCandidates(db, QStringLiteral("same words"), Scope::all), newestFirst);
    EXPECT_EQ(trigramCandidates(db, QStringLiteral("same words"), Scope::all, 3), newestFirst);
    add(item("h", "held back", 50));
    db.holdOldest(1); // a held row: the legs join the items
    EXPECT_EQ(ftsCandidates(db, QStringLiteral("same words"), Scope::all), newestFirst);
    EXPECT_EQ(trigramCandidates(db, QStringLiteral("same words"), Scope::all, 3), newestFirst);
}

// A copied text may hold NUL characters (a paste from a binary file): the words, substrings and symbols after
// one are found as anywhere else.
TEST_F(SearchTest, TextAfterANulCharacterIsFound) {
    add(item("z1", QStringLiteral("binary head") + QChar(0) + QStringLiteral(" \U0001F388 balloonfestival")));
    add(item("z2", QStringLiteral("balloon animals")));
    // "balloon animals" shares some grams: the text holding them all comes first.
    const QStringList grams = trigramCandidates(db, QStringLiteral("loonfest"), Scope::all, 50);
    ASSERT_FALSE(grams.isEmpty());
    EXPECT_EQ(grams.front(), QStringLiteral("z1"));
    EXPECT_EQ(uidsOf(queryPage(db, QStringLiteral("\U0001F388"), Scope::all, 50, false)), QStringList{"z1"});
    EXPECT_EQ(uidsOf(queryPage(db, QStringLiteral("balloonfestival"), Scope::all, 50, true)), QStringList{"z1"});
}

TEST_F(CandidateLegsTest, TrigramLegFindsSubstringsAndFoldedText) {
    EXPECT_EQ(trigramCandidates(db, QStringLiteral("CREME"), Scope::all, 50), QStringList{"n3"});
    EXPECT_EQ(trigramCandidates(db, QStringLiteral("brulee"), Scope::all, 50), QStringList{"n3"});
    // A typo still shares windows with the word it meant.
    EXPECT_TRUE(trigramCandidates(db, QStringLiteral("netwrk"), Scope::all, 50).contains(QStringLiteral("n1")));
    EXPECT_TRUE(trigramCandidates(db, QStringLiteral("ab xy"), Scope::all, 50).isEmpty());
    EXPECT_EQ(trigramCandidates(db, QStringLiteral("server"), Scope::all, 2).size(), 2);
    EXPECT_EQ(trigramCandidates(db, QStringLiteral("server"), Scope::vault, 50), QStringList{"n2"});
}

// Hundreds of items sharing a common gram: the newest matches are ranked by how much of each word they hold,
// and an older item holding the whole word is still found.
TEST_F(SearchTest, TrigramLegOverCommonGrams) {
    add(item("old-server", "the old server farm", 900));
    for (int i = 0; i < 520; ++i)
        add(item(QStringLiteral("nerve-%1").arg(i), QStringLiteral("nerve %1").arg(i), 800 - i));
    add(item("servers", "servers", 1).copyWith({.promoted = true}));
    add(item("held", "server held back", 2000));
    db.holdOldest(1);
    EXPECT_EQ(trigramCandidates(db, QStringLiteral("server"), Scope::all, 2), (QStringList{"servers", "old-server"}));
    // A typo: "servers" begins one edit away from "servr"; every "nerve" shares one of its grams, and no more.
    const QStringList typo = trigramCandidates(db, QStringLiteral("servr"), Scope::all, 15);
    EXPECT_EQ(typo, QStringList{"servers"});
    EXPECT_EQ(trigramCandidates(db, QStringLiteral("servr"), Scope::vault, 15), QStringList{"servers"});
    // Beside a quoted phrase, only the items holding it may be listed, however many others share the grams.
    EXPECT_EQ(trigramCandidates(db, QStringLiteral("\"old server\" servr"), Scope::all, 15), QStringList{"old-server"});
    EXPECT_EQ(trigramCandidates(db, QStringLiteral("server"), Scope::all, 15, kNow - 1000 * kDay, kNow - 850 * kDay),
              QStringList{"old-server"});
    // Nothing held: the index alone answers, the same way.
    db.deleteItem(QStringLiteral("held"));
    EXPECT_EQ(trigramCandidates(db, QStringLiteral("server"), Scope::all, 2), (QStringList{"servers", "old-server"}));
    EXPECT_EQ(trigramCandidates(db, QStringLiteral("servr"), Scope::all, 15), typo);
}

// Items of a user's day. Three-letter windows are shared widely ("ing" of "meeting" and "crossings", "bra" of
// "zebra" and "bravo", "pho" of "xylophone" and "photo"); the trigram leg is for typos and partial words.
class DayOfItemsTest : public SearchTest {
protected:
    void SetUp() override {
        add(item("zebra", "zebra crossings at the north gate", 1));
        add(item("zebra-plain", "Zebra crossings", 2));
        add(item("gate", "the gate code is 4711", 3));
        add(item("meeting", "Budget meeting moved", 4));
        add(item("probe", "probe-B-bravo", 5));
        add(item("photo", "photo.jpg", 6));
        add(item("server", "restart the server after the deploy", 7));
    }
    static QSet<QString> setOf(const std::optional<QStringList>& uids) {
        return uids ? QSet<QString>(uids->begin(), uids->end()) : QSet<QString>();
    }
};

TEST_F(DayOfItemsTest, AQuotedPhraseListsOnlyItemsHoldingIt) {
    const QString phrase = QStringLiteral("\"zebra crossings\"");
    EXPECT_TRUE(trigramCandidates(db, phrase, Scope::all, 50).isEmpty());
    EXPECT_EQ(setOf(lexicalHybridUids(db, phrase, Scope::all, kNow)), (QSet<QString>{"zebra", "zebra-plain"}));
    // The words beside a phrase feed the leg ("gatte" is a typo of "gate"), and what it lists holds the phrase.
    const QString mixed = phrase + QStringLiteral(" gatte");
    EXPECT_EQ(trigramCandidates(db, mixed, Scope::all, 50), QStringList{"zebra"});
    EXPECT_EQ(setOf(lexicalHybridUids(db, mixed, Scope::all, kNow)), (QSet<QString>{"zebra", "zebra-plain"}));
    EXPECT_EQ(trigramCandidates(db, mixed, Scope::all, 50, kNow - 2 * kDay), QStringList{"zebra"});
    // The same check for items other legs found: by meaning or by tag, whatever words they hold.
    EXPECT_EQ(holdingPhrases(db, {"gate", "zebra-plain", "ghost", "zebra"}, mixed),
              (QStringList{"zebra-plain", "zebra"}));
    EXPECT_EQ(holdingPhrases(db, {"gate", "ghost"}, QStringLiteral("gate")), (QStringList{"gate", "ghost"}));
}

TEST_F(DayOfItemsTest, OneSharedWindowIsNoMatchButATypoIs) {
    EXPECT_TRUE(trigramCandidates(db, QStringLiteral("xylophone"), Scope::all, 50).isEmpty());
    EXPECT_FALSE(lexicalHybridUids(db, QStringLiteral("xylophone"), Scope::all, kNow).has_value());
    // "crossingz" shares "ing" with the meeting too, but only the crossings are one letter away.
    EXPECT_EQ(setOf(lexicalHybridUids(db, QStringLiteral("crossingz"), Scope::all, kNow)),
              (QSet<QString>{"zebra", "zebra-plain"}));
    // The word index knows neither typo; the trigram leg finds the words they meant.
    for (const auto& [typo, uid] : {std::pair{"serevr", "server"}, std::pair{"meetnig", "meeting"}}) {
        SCOPED_TRACE(typo);
        EXPECT_TRUE(uidsOf(queryPage(db, QString::fromLatin1(typo), Scope::all, 50, true)).isEmpty());
        EXPECT_EQ(trigramCandidates(db, QString::fromLatin1(typo), Scope::all, 50), QStringList{uid});
        EXPECT_EQ(lexicalHybridUids(db, QString::fromLatin1(typo), Scope::all, kNow), QStringList{uid});
    }
}

TEST_F(CandidateLegsTest, TagIntentLeg) {
    // Only the tag named: its items, newest first (the held one never).
    EXPECT_EQ(tagIntentCandidates(db, QStringLiteral("emails"), Scope::all), (QStringList{"e1", "e3"}));
    // Two tags: either may hold.
    EXPECT_EQ(tagIntentCandidates(db, QStringLiteral("email phone"), Scope::all), (QStringList{"e1", "e2", "e3"}));
    // Other words must match too; all of them, else any.
    EXPECT_EQ(tagIntentCandidates(db, QStringLiteral("email alice"), Scope::all), QStringList{"e1"});
    EXPECT_EQ(tagIntentCandidates(db, QStringLiteral("phone server zzz"), Scope::all), QStringList{"e2"});
    EXPECT_TRUE(tagIntentCandidates(db, QStringLiteral("\"email\""), Scope::all).isEmpty());
    EXPECT_TRUE(tagIntentCandidates(db, QStringLiteral("server"), Scope::all).isEmpty());
    EXPECT_EQ(tagIntentCandidates(db, QStringLiteral("email"), Scope::all, kNow - 5 * kDay, kNow - 3 * kDay),
              QStringList{"e1"});
}

TEST_F(CandidateLegsTest, UidHelpers) {
    EXPECT_EQ(byRecency(db, {"e3", "ghost", "n1", "held"}), (QStringList{"n1", "e3", "held"}));
    EXPECT_TRUE(byRecency(db, {}).isEmpty());
    EXPECT_EQ(promotedUids(db), QSet<QString>{"n2"});
    const QStringList uids{"e3", "n1", "e1", "ghost"};
    EXPECT_EQ(filterByDate(db, uids, std::nullopt, std::nullopt), uids);
    EXPECT_EQ(filterByDate(db, uids, kNow - 6 * kDay, kNow - kDay), (QStringList{"e3", "e1"}));
    EXPECT_EQ(filterByDate(db, uids, std::nullopt, kNow - 4 * kDay), QStringList{"e3"});
    // However many uids come in, one bound parameter carries them.
    QStringList many;
    for (int i = 0; i < 40'000; ++i)
        many << QStringLiteral("x%1").arg(i);
    many << QStringLiteral("n1");
    EXPECT_EQ(byRecency(db, many), QStringList{"n1"});
}

TEST_F(CandidateLegsTest, LexicalHybridFusesTheLegs) {
    EXPECT_FALSE(lexicalHybridUids(db, QStringLiteral("   "), Scope::all, kNow).has_value());
    EXPECT_FALSE(lexicalHybridUids(db, QStringLiteral("qzxjvw"), Scope::all, kNow).has_value());
    const auto fused = lexicalHybridUids(db, QStringLiteral("server"), Scope::all, kNow);
    ASSERT_TRUE(fused.has_value());
    EXPECT_EQ(QSet<QString>(fused->begin(), fused->end()), (QSet<QString>{"n1", "n2", "e2"}));
    EXPECT_EQ(lexicalHybridUids(db, QStringLiteral("server"), Scope::vault, kNow), QStringList{"n2"});
    // Picks for the query lift an item.
    const QString last = fused->last();
    for (int i = 0; i < 20; ++i)
        recordQueryPick(db, QStringLiteral("server"), last, kNow);
    EXPECT_EQ(lexicalHybridUids(db, QStringLiteral("server"), Scope::all, kNow)->first(), last);
}

} // namespace
} // namespace tesra::search::test
