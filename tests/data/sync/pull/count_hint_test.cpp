#include "data/sync/pull/count_hint.h"

#include "data/sync/engine/account_items.h"
#include "fakes/time/manual_time.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::sync;

namespace {

constexpr qint64 kMinuteMs = 60'000;

// The count hint over the uids a desktop knows, on a manual clock; a "pass" is what the pull does with it.
class AccountCountHint : public testing::Test {
protected:
    AccountCountHint() {
        for (int i = 0; i < 10; ++i)
            seed.insert(QStringLiteral("held-%1").arg(i));
        items.seed(seed);
        onAccount = seed;
    }

    // A pass that lists nothing new and ends with the account counting `count`.
    void pass(qint64 count, bool far = false, bool whole = false) {
        hint.passBegins(whole);
        const qint64 foundBefore = items.found();
        if (whole) {
            items.beginWholeWalk();
            for (const QString& uid : onAccount)
                items.seen(uid);
            items.endWholeWalk();
        }
        hint.counted(count, far || whole, whole, items.found() > foundBefore);
    }
    // The pass the count asks for, as the pull would make it.
    void answer(qint64 count) {
        const CountHint::Look look = hint.look();
        pass(count, look.far, look.whole);
    }
    void storeUnseen(const QString& uid) { onAccount.insert(uid); }

    ManualTime time;
    AccountItems items;
    QSet<QString> seed;
    QSet<QString> onAccount;
    int looksAsked = 0;
    CountHint hint{time, time, items, [this] { ++looksAsked; }};
};

TEST_F(AccountCountHint, AnItemNoListBroughtIsLookedForFarBackThenInTheWholeAccount) {
    pass(10);
    EXPECT_FALSE(hint.look().far || hint.look().whole) << "the count matches what is known";

    storeUnseen(QStringLiteral("imported three days ago"));
    pass(11);
    EXPECT_TRUE(hint.look().far);
    answer(11); // the far list did not bring it: stamped further back than any clock
    EXPECT_TRUE(hint.look().whole) << "no walk of the whole account ran yet: due at once";
    answer(11);
    EXPECT_TRUE(items.contains(QStringLiteral("imported three days ago")));
    EXPECT_FALSE(hint.look().far || hint.look().whole);
}

// Items taken away never look like items missing, whether the account drops them from its count or keeps counting
// them; an item that comes unseen after many deletions is still looked for at once.
TEST_F(AccountCountHint, DeletionsAreNeverLookedForWhicheverWayTheAccountCounts) {
    for (const bool keepsDeleted : {false, true}) {
        SCOPED_TRACE(keepsDeleted ? "keeps counting deleted items" : "drops deleted items");
        AccountItems known;
        known.seed(seed);
        CountHint counting{time, time, known, [] {}};
        counting.counted(10, false, false);
        qint64 count = 10;
        for (int i = 0; i < 6; ++i) {
            known.removed(QStringLiteral("held-%1").arg(i));
            if (!keepsDeleted) --count;
            counting.counted(count, false, false);
            EXPECT_FALSE(counting.look().far || counting.look().whole) << "after deletion " << i;
        }
        known.placed(QStringLiteral("copied here"));
        counting.counted(++count, false, false);
        EXPECT_FALSE(counting.look().far) << "an item of its own";
        counting.counted(++count, false, false);
        EXPECT_TRUE(counting.look().far) << "an item no list brought";
    }
}

// An account that counts five items it never lists costs one walk of the whole account, not one a pass; when the count
// rises again, those five are looked for with what came.
TEST_F(AccountCountHint, ACountThatIsOffIsSetAsideByOneCleanWalkUntilItRisesAgain) {
    pass(15);
    ASSERT_TRUE(hint.look().far);
    answer(15);
    answer(15);
    for (int i = 0; i < 5; ++i) {
        time.advance(kMinuteMs);
        pass(15);
        EXPECT_FALSE(hint.look().far || hint.look().whole) << "set aside";
    }
    storeUnseen(QStringLiteral("late"));
    pass(16);
    EXPECT_TRUE(hint.look().far);
    answer(16);
    EXPECT_TRUE(hint.look().whole) << "the rise, and what was set aside with it, in the whole account";
}

// A walk of the whole account ends; a third device stores an old item a moment later, and the count taken after the
// walk already holds it. It is not set aside as the account's own: the count rose while the walk ran, or the nudge of
// the store, which nothing the next pass brings explains, comes within a second of that count. The next walk comes
// at the back-off's first step, not at the longer one a walk that found nothing earns.
TEST_F(AccountCountHint, WhatAStoreAroundTheWalkLeftIsNotSetAside) {
    struct Case {
        const char* name;
        bool countRoseDuringTheWalk;
        bool nudgeAfterTheCount;
    };
    for (const Case& c : {Case{"the count rose while the walk ran", true, false},
                          Case{"its nudge came just after the count", false, true}}) {
        SCOPED_TRACE(c.name);
        AccountItems known;
        known.seed(seed);
        CountHint counting{time, time, known, [] {}};
        counting.counted(11, false, false); // an item the lists did not bring
        counting.counted(11, true, false);
        ASSERT_TRUE(counting.look().whole);
        counting.passBegins(true);
        known.beginWholeWalk();
        for (const QString& uid : seed)
            known.seen(uid);
        known.endWholeWalk();
        time.advance(500);
        // The item the count had, stamped days back, was set aside by a walk that did not find it... or another store
        // came around it.
        counting.counted(c.countRoseDuringTheWalk ? 12 : 11, true, true);
        if (c.nudgeAfterTheCount) {
            time.advance(400);
            counting.nudged(time.steadyMs());
            counting.nudgeUnexplained(time.steadyMs());
        }
        counting.counted(c.countRoseDuringTheWalk ? 12 : 11, false, false);
        EXPECT_FALSE(counting.look().whole) << "not at once";
        time.advance(30'000);
        EXPECT_TRUE(counting.look().whole) << "30 s after the last walk";
    }
}

// A count that stays off while nothing can be found is walked for at most once in a longer while each time: 30 s
// after a walk that found something, then 10 min, 1 h and every 4 h after walks that found nothing, measured on the
// steady clock: a clock set back three hours holds none of them back.
TEST_F(AccountCountHint, WalksThatFindNothingBackOffOnTheSteadyClock) {
    const qint64 walkGaps[] = {30'000, 10 * kMinuteMs, 60 * kMinuteMs, 240 * kMinuteMs, 240 * kMinuteMs};
    storeUnseen(QStringLiteral("found by the first walk"));
    pass(16); // five it will never find, and one it will
    answer(16);
    ASSERT_TRUE(hint.look().whole);
    for (const qint64 gap : walkGaps) {
        // A nudge comes during each walk: nothing is set aside.
        hint.passBegins(true);
        hint.nudged(time.steadyMs());
        const qint64 foundBefore = items.found();
        items.beginWholeWalk();
        for (const QString& uid : std::as_const(onAccount))
            items.seen(uid);
        items.endWholeWalk();
        hint.counted(16, true, true, items.found() > foundBefore);
        EXPECT_FALSE(hint.look().whole);
        time.setNowMs(time.nowMs() - 3 * 3'600'000);
        time.advance(gap - 1);
        EXPECT_FALSE(hint.look().whole) << gap;
        time.advance(1);
        EXPECT_TRUE(hint.look().whole) << gap;
    }
    EXPECT_EQ(looksAsked, int(std::size(walkGaps))) << "each came with a call to look";
}

// Walks that found nothing have put the back-off at an hour (a count five off, with a nudge during each walk, so
// nothing was set aside). Two more items come unseen: with the nudges of their pushes, which no list short of the
// whole account explained, the next walk comes at the shortest wait; with only the count's small rise, at the hour.
TEST_F(AccountCountHint, AnUnexplainedNudgeBehindARiseStartsTheBackOffOver) {
    for (const bool nudged : {true, false}) {
        SCOPED_TRACE(nudged ? "nudged" : "the count alone");
        AccountItems known;
        known.seed(seed);
        CountHint counting{time, time, known, [] {}};
        counting.counted(15, false, false);
        counting.counted(15, true, false);
        for (int walk = 0; walk < 2; ++walk) {
            ASSERT_TRUE(counting.look().whole) << walk;
            counting.passBegins(true);
            counting.nudged(time.steadyMs());
            known.beginWholeWalk();
            for (const QString& uid : std::as_const(seed))
                known.seen(uid);
            known.endWholeWalk();
            counting.counted(15, true, true, false);
            time.advance(walk == 0 ? 10 * kMinuteMs : 0);
        }
        ASSERT_FALSE(counting.look().whole);
        time.advance(kMinuteMs);
        if (nudged) counting.nudgeUnexplained(time.steadyMs());
        counting.counted(17, true, false);
        time.advance(30'000);
        EXPECT_EQ(counting.look().whole, nudged);
    }
}

// The count stays five off while walks that find nothing (each with a nudge during it, so nothing is set aside) put
// the back-off at an hour. Then a third device imports six old items: the rise is more than the count was ever taken
// to wander by, and the walk comes at the shortest wait, not at the hour the last walk armed.
TEST_F(AccountCountHint, ALargerRiseBringsTheArmedWalkForward) {
    pass(15);
    answer(15);
    for (int walk = 0; walk < 2; ++walk) {
        ASSERT_TRUE(hint.look().whole) << walk;
        hint.passBegins(true);
        hint.nudged(time.steadyMs());
        items.beginWholeWalk();
        for (const QString& uid : onAccount)
            items.seen(uid);
        items.endWholeWalk();
        hint.counted(15, true, true, false);
        time.advance(walk == 0 ? 10 * kMinuteMs : 0);
    }
    time.advance(kMinuteMs);
    for (int i = 0; i < 6; ++i)
        storeUnseen(QStringLiteral("imported-%1").arg(i));
    pass(21, true);
    EXPECT_TRUE(hint.look().whole) << "30 s after the last walk began, long since";
}

// The count alone does not show what a nudge was for: it is off lower, or an import came with as many deletions not
// listed yet. A nudge that even a list as far back as a clock can be off did not explain asks for a walk of the whole
// account at the back-off's shortest wait; the walk ends the look.
TEST_F(AccountCountHint, ANudgeNoFarListExplainedWalksTheWholeAccount) {
    pass(10);
    ASSERT_FALSE(hint.look().far || hint.look().whole);
    hint.nudgeBeyondFar(time.steadyMs());
    EXPECT_TRUE(hint.look().whole) << "no walk yet: at once";
    pass(10, false, true);
    EXPECT_FALSE(hint.look().whole);

    time.advance(5'000);
    hint.nudgeBeyondFar(time.steadyMs());
    EXPECT_FALSE(hint.look().whole) << "not within 30 s of the last walk";
    time.advance(25'000);
    EXPECT_TRUE(hint.look().whole);
    EXPECT_EQ(looksAsked, 1) << "the look came with a call";
}

// A count that falls and stays lower with nothing taken away here (the account's count is off lower than it was, or
// it purged deleted items it kept counting) is what it should count from then: items that come unseen after are
// looked for, read either way the account counts.
TEST_F(AccountCountHint, ARiseAfterTheCountFellIsLookedFor) {
    struct Case {
        const char* name;
        bool keepsDeleted;
    };
    for (const Case& c :
         {Case{"drops deleted items, count off lower", false}, Case{"keeps counting them, then purges them", true}}) {
        SCOPED_TRACE(c.name);
        AccountItems known;
        known.seed(seed);
        CountHint counting{time, time, known, [] {}};
        qint64 count = 10;
        counting.counted(count, false, false);
        if (c.keepsDeleted) {
            for (int i = 0; i < 3; ++i) {
                known.removed(QStringLiteral("held-%1").arg(i));
                counting.counted(count, false, false);
            }
        }
        count -= 7; // off lower, or the deleted ones purged and some besides
        counting.counted(count, false, false);
        counting.counted(count, false, false);
        ASSERT_FALSE(counting.look().far || counting.look().whole);
        count += 3; // three old items imported elsewhere
        counting.counted(count, false, false);
        EXPECT_TRUE(counting.look().far);
        counting.counted(count, true, false); // the far list did not bring them
        EXPECT_TRUE(counting.look().whole);
    }
}

// On an account that drops deleted items from its count, seven were deleted; an eighth deletion's fall comes with a
// pass that also found an item (which tells nothing of how the account counts), and six old items are imported
// meanwhile; the deletion's tombstone comes only with the list far back that the rise asked for, the count unchanged.
// That reads as an account that keeps its deleted items, and what the count showed missing before is still looked
// for: it is not taken for a purge of the deleted items the other way of counting had drifted by.
TEST_F(AccountCountHint, ACountReadTheOtherWayStillShowsWhatItShowedMissing) {
    AccountItems known;
    known.seed(seed);
    CountHint counting{time, time, known, [] {}};
    qint64 count = 10;
    counting.counted(count, false, false);
    known.removed(QStringLiteral("held-0"));
    counting.counted(--count, false, false); // it fell with the deletion: drops them
    for (int i = 1; i < 7; ++i) {
        known.removed(QStringLiteral("held-%1").arg(i));
        counting.counted(--count, false, false);
    }
    ASSERT_FALSE(counting.look().far || counting.look().whole);
    known.seen(QStringLiteral("copied elsewhere")); // found by the next pass, which the count had
    count += 1 - 1 + 6; // and held-7 deleted, its tombstone not listed yet, and six imported
    counting.counted(count, false, false);
    ASSERT_TRUE(counting.look().far);
    known.removed(QStringLiteral("held-7")); // its tombstone, with the far list
    counting.counted(count, true, false);
    EXPECT_TRUE(counting.look().whole) << "the import is looked for in the whole account";
}

} // namespace
