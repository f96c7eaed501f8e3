/*
 * Drives PullWalk without a server: a test plays the network by reporting pages as landed or timed
 * out, then reads back the next query, the page limit and whether the walk is done or paused. A
 * walk since 0 runs in two phases, first with the promoted filter and then without it; a walk from
 * a later time has just the second. The walk carries its state from one report to the next, so
 * their order decides the outcome.
 */
#include "data/sync/pull/pull_walk.h"

#include <gtest/gtest.h>

using namespace tesra::sync;
using namespace std::chrono_literals;

namespace {

// Joins the pairs in the order the walk gives them, so a comparison also pins the order of the
// parameters.
QString queryText(const PullWalk& walk) {
    QStringList parts;
    for (const auto& [name, value] : walk.query())
        parts << name + u'=' + value;
    return parts.join(u'&');
}

TEST(PullWalk, AFirstWalkFetchesTheKeptItemsThenAllItems) {
    PullWalk walk(0);
    EXPECT_EQ(queryText(walk), u"since=0&limit=100&order=desc&promoted=1");
    walk.pageLanded(QStringLiteral("c1"), 1s);
    EXPECT_EQ(queryText(walk), u"since=0&limit=200&order=desc&promoted=1&cursor=c1");
    walk.pageLanded(std::nullopt, 1s);
    EXPECT_FALSE(walk.done());
    // The page without a cursor ended the first phase, so promoted and cursor are gone, but the
    // page size carries over: 200 doubled to 400.
    EXPECT_EQ(queryText(walk), u"since=0&limit=400&order=desc");
    walk.pageLanded(QStringLiteral("c2"), 1s);
    EXPECT_EQ(queryText(walk), u"since=0&limit=500&order=desc&cursor=c2");
    walk.pageLanded(std::nullopt, 1s);
    EXPECT_TRUE(walk.done());

    PullWalk later(1'000);
    EXPECT_EQ(queryText(later), u"since=1000&limit=100&order=desc");
    later.pageLanded(std::nullopt, 1s);
    EXPECT_TRUE(later.done());
}

// A page that lands in under 3 s doubles the limit up to 500, and a timeout divides it by four
// down to 25. From 500, timeouts give 125, then 31 by whole-number division, then 25 because 7 is
// below the floor.
TEST(PullWalk, PageSizesFollowHowFastPagesArrive) {
    struct Case {
        int quickPages; // landed quickly before
        int timeouts;   // then timed out
        int limitBefore;
        std::chrono::milliseconds took;
        bool timedOut;
        int want;
    };
    for (const Case& c :
         {Case{0, 0, 100, 2'900ms, false, 200}, Case{0, 0, 100, 3'000ms, false, 100}, Case{2, 0, 400, 1ms, false, 500},
          Case{3, 0, 500, 1ms, false, 500}, Case{3, 0, 500, {}, true, 125}, Case{3, 1, 125, {}, true, 31},
          Case{3, 2, 31, {}, true, 25}, Case{3, 3, 25, {}, true, 25}, Case{0, 0, 100, {}, true, 25},
          Case{3, 1, 125, 1ms, false, 250}}) {
        SCOPED_TRACE(testing::Message() << c.limitBefore << (c.timedOut ? " timed out" : " landed"));
        // From the second page on, the repeated cursor has already ended this walk, so the cases
        // with several quick pages also need the limit to keep moving after the end.
        PullWalk walk(5);
        for (int i = 0; i < c.quickPages; ++i)
            walk.pageLanded(QStringLiteral("c"), 1ms);
        for (int i = 0; i < c.timeouts; ++i)
            walk.pageTimedOut();
        ASSERT_EQ(walk.limit(), c.limitBefore);
        if (c.timedOut)
            walk.pageTimedOut();
        else
            walk.pageLanded(QStringLiteral("c"), c.took);
        EXPECT_EQ(walk.limit(), c.want);
    }
}

// 5 s is too slow to double the limit, so it is still 100 when the timeout cuts it to 25.
TEST(PullWalk, ATimedOutPageIsAskedAgainSmallerWithTheSameCursor) {
    PullWalk walk(10);
    walk.pageLanded(QStringLiteral("c1"), 5s);
    walk.pageTimedOut();
    EXPECT_EQ(queryText(walk), u"since=10&limit=25&order=desc&cursor=c1");
}

// A server that hands back a cursor the walk already used would have the same pages asked for without end.
TEST(PullWalk, ACursorAlreadyUsedEndsThePhaseLikeNone) {
    struct Case {
        const char* name;
        qint64 since;
        QStringList nextCursors;
        bool done;
        const char16_t* query; // afterwards, when not done
    };
    // Used cursors count per phase. With c1 three times since 0, the first is taken, the second
    // ends the promoted phase, and the third is fresh again in the next one, while the limit grows
    // 100, 200, 400, 500.
    for (const Case& c :
         {Case{"the same cursor again", 5, {"c1", "c1"}, true, u""},
          Case{"a cursor of two pages before", 5, {"c1", "c2", "c1"}, true, u""},
          Case{"kept items: the second phase starts", 0, {"c1", "c1"}, false, u"since=0&limit=400&order=desc"},
          Case{"a cursor of the first phase again in the second",
               0,
               {"c1", "c1", "c1"},
               false,
               u"since=0&limit=500&order=desc&cursor=c1"},
          Case{"fresh cursors go on", 5, {"c1", "c2", "c3"}, false, u"since=5&limit=500&order=desc&cursor=c3"}}) {
        SCOPED_TRACE(c.name);
        PullWalk walk(c.since);
        for (const QString& next : c.nextCursors)
            walk.pageLanded(next, 1s);
        EXPECT_EQ(walk.done(), c.done);
        if (!c.done) {
            EXPECT_EQ(queryText(walk), QString::fromUtf16(c.query));
        }
    }
}

// A server whose pages bring nothing while each hands out a cursor never seen before would be asked for pages
// without end; one that pages over rows it does not list sends such runs before its next items. The walk pauses at
// the last cursor and, taken up again, goes on from there with as many idle pages as at first.
TEST(PullWalk, PagesThatBringNothingNewPauseTheWalkAtTheLastCursor) {
    struct Case {
        const char* name;
        QList<bool> news; // of each page, each handing out a new cursor
        bool paused;
    };
    for (const Case& c :
         {Case{"three idle pages go on", {false, false, false}, false},
          Case{"a fourth pauses", {false, false, false, false}, true},
          Case{"news in between starts the count again", {false, false, false, true, false, false, false}, false},
          Case{"pages with news go on", {true, true, true, true, true}, false}}) {
        SCOPED_TRACE(c.name);
        PullWalk walk(5);
        for (qsizetype i = 0; i < c.news.size(); ++i)
            walk.pageLanded(QStringLiteral("fresh-%1").arg(i), 1s, c.news[i]);
        EXPECT_EQ(walk.paused(), c.paused);
        EXPECT_FALSE(walk.done());
        EXPECT_EQ(walk.cursor(), QStringLiteral("fresh-%1").arg(c.news.size() - 1));
    }
    PullWalk walk(5);
    // Runs kMaxIdlePages + 1 times, one idle page more than the walk puts up with.
    for (int i = 0; i <= PullWalk::kMaxIdlePages; ++i)
        walk.pageLanded(QStringLiteral("fresh-%1").arg(i), 1s, false);
    ASSERT_TRUE(walk.paused());
    walk.resume();
    EXPECT_FALSE(walk.paused());
    // The permitted number once more: the walk would pause early if resume kept the old count. The
    // new prefix keeps these cursors from counting as used.
    for (int i = 0; i < PullWalk::kMaxIdlePages; ++i)
        walk.pageLanded(QStringLiteral("later-%1").arg(i), 1s, false);
    EXPECT_FALSE(walk.paused());
    walk.pageLanded(std::nullopt, 1s);
    EXPECT_TRUE(walk.done());
}

TEST(PullWalk, TheNextWalkStartsOneSecondBeforeTheNewestItem) {
    PullWalk walk(700);
    EXPECT_EQ(walk.nextSince(), 699);
    // 900 after 1,000 must not lower the maximum, so items may be reported in any order.
    for (qint64 t : {800, 1'000, 900})
        walk.raiseMaxUpdatedAt(t);
    EXPECT_EQ(walk.nextSince(), 999);
}

} // namespace
