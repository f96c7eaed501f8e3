/*
 * Checks how planPass turns the facts of a pass into a start time and a reason for the lists of
 * items, tombstones and AI records. The table begins each row from the same busy account and
 * changes only what the row is about, so a difference from the plain poll comes from that change.
 * Where several reasons apply, the earliest start wins. A second test checks that the overlap's
 * start is worked out even for a poll that does not reach it.
 */
#include "data/sync/pull/pull_plan.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tesra::sync;

namespace {

constexpr qint64 kNow = 1'700'000'000; // the account's clock
constexpr qint64 kHour = 3'600;

// A busy account: items and AI records came a minute ago and the last listings over the overlap began half a minute
// ago; the newest deletion is older than the overlap.
PassFacts busy() {
    PassFacts facts;
    facts.serverNow = kNow;
    // The latest start a cursor can give: one at kNow + 5'000 lists from kNow + 300.
    facts.ceiling = kNow + 300;
    // In the order items, tombstones, AI records, as in the other arrays here. The middle one lies
    // before the overlap's start at kNow - 630, so a poll lists tombstones from two seconds past
    // it, kNow - 1'998.
    facts.cursor = {kNow - 60, kNow - 2'000, kNow - 50};
    facts.listedAt = {kNow - 30, kNow - 30, kNow - 30};
    return facts;
}

// Both the start and the reason are compared, so a right start reached for the wrong reason fails
// too.
struct Want {
    PlannedList items;
    PlannedList tombstones;
    PlannedList ai;
};

struct Row {
    const char* name;
    std::function<void(PassFacts&)> facts;
    Want want;
};

using R = ListReason;

// Each reason a pass lists something, and where its lists start then.
TEST(PullPlan, EachListStartsWhereTheFurthestReasonAskedForIt) {
    const qint64 overlap = kNow - 30 - kOverlapSecs; // of items and AI records: the last listing's start less 600 s
    // Counted from the account's now and not from the last listing, so the three lists share this
    // start whatever their cursors are.
    const qint64 far = kNow - kFarSecs - kOverlapSecs;
    const Row rows[] = {
        {"a poll: the cursors; tombstones past the newest deletion, older than the overlap",
         [](PassFacts&) {},
         {{kNow - 60, R::cursor}, {kNow - 2'000 + 2, R::pastNewest}, {kNow - 50, R::cursor}}},
        {"a poll while the newest deletion is within the overlap: tombstones from their cursor",
         [](PassFacts& f) { f.cursor[1] = kNow - 599; },
         {{kNow - 60, R::cursor}, {kNow - 599, R::cursor}, {kNow - 50, R::cursor}}},
        {"a poll before any deletion was listed",
         [](PassFacts& f) { f.cursor[1] = 0; },
         {{kNow - 60, R::cursor}, {0, R::cursor}, {kNow - 50, R::cursor}}},
        {"a nudge: the overlap, no further back than the last listing's start less 600 s, nor past the cursor",
         [](PassFacts& f) { f.nudged = true; },
         {{overlap, R::overlap}, {kNow - 2'000, R::overlap}, {overlap, R::overlap}}},
        {"a nudge while the cursors are hours ahead (a clock ahead pushed last): from 600 s before the account's now",
         [](PassFacts& f) {
             // The last listing's start less 600 s would be kNow + 10'200 here, which would miss a
             // change stamped now; the account's own now bounds the start instead.
             f.nudged = true;
             f.cursor = {kNow + 3 * kHour, kNow + 3 * kHour, kNow + 3 * kHour};
             f.listedAt = {kNow + 3 * kHour, kNow + 3 * kHour, kNow + 3 * kHour};
         },
         {{kNow - kOverlapSecs, R::overlap}, {kNow - kOverlapSecs, R::overlap}, {kNow - kOverlapSecs, R::overlap}}},
        {"a poll while the cursors are hours ahead, none reaching back to now for a while: from 600 s before it",
         [](PassFacts& f) {
             // Works without a nudge. From the cursor alone the items would start at the ceiling,
             // kNow + 300, and changes stamped now would stay unlisted.
             f.catchUpFrom = kNow - kOverlapSecs;
             f.cursor = {kNow + 3 * kHour, kNow + 3 * kHour, kNow + 3 * kHour};
             f.listedAt = {kNow + 3 * kHour, kNow + 3 * kHour, kNow + 3 * kHour};
         },
         {{kNow - kOverlapSecs, R::ahead}, {kNow - kOverlapSecs, R::ahead}, {kNow - kOverlapSecs, R::ahead}}},
        {"... or from before the last list that reached back to now, when that was longer ago (the account failed)",
         [](PassFacts& f) {
             // Taken as given, with no further overlap subtracted: the lists start at kNow -
             // 4'200.
             f.catchUpFrom = kNow - kHour - kOverlapSecs;
             f.cursor = {kNow + 3 * kHour, kNow + 3 * kHour, kNow + 3 * kHour};
             f.listedAt = {kNow + 3 * kHour, kNow + 3 * kHour, kNow + 3 * kHour};
         },
         {{kNow - kHour - kOverlapSecs, R::ahead},
          {kNow - kHour - kOverlapSecs, R::ahead},
          {kNow - kHour - kOverlapSecs, R::ahead}}},
        {"nudges missed (the socket dropped), or a list that did not come in whole: the overlap too",
         [](PassFacts& f) { f.overlapOwed = true; },
         {{overlap, R::overlap}, {kNow - 2'000, R::overlap}, {overlap, R::overlap}}},
        {"no listing over the overlap yet: 600 s behind the cursor",
         [](PassFacts& f) {
             f.nudged = true;
             // Zeros stand for no listing yet. The overlap is then counted from each cursor, so
             // items start at kNow - 60 - 600 = kNow - 660.
             f.listedAt = {};
         },
         {{kNow - 660, R::overlap}, {kNow - 2'600, R::overlap}, {kNow - 650, R::overlap}}},
        {"a nudge while a clock three hours behind is known: as far again",
         [](PassFacts& f) {
             f.nudged = true;
             // Subtracted from where each list's overlap starts: items go from kNow - 630 to kNow
             // - 11'430, tombstones from kNow - 2'000 to kNow - 12'800.
             f.lagSecs = 3 * kHour;
         },
         {{overlap - 3 * kHour, R::lag}, {kNow - 2'000 - 3 * kHour, R::lag}, {overlap - 3 * kHour, R::lag}}},
        {"the lag is for nudges only: a poll lists from the cursors",
         [](PassFacts& f) { f.lagSecs = 3 * kHour; },
         {{kNow - 60, R::cursor}, {kNow - 2'000 + 2, R::pastNewest}, {kNow - 50, R::cursor}}},
        {"a nudge nothing explained, or a count that rose: as far back as a clock can be off",
         [](PassFacts& f) { f.lookFar = true; },
         {{far, R::far}, {far, R::far}, {far, R::far}}},
        {"the count's walk of the whole account: the items from 0",
         [](PassFacts& f) { f.wholeAccount = true; },
         {{0, R::whole}, {kNow - 2'000 + 2, R::pastNewest}, {kNow - 50, R::cursor}}},
        {"once a day: everything from 0",
         [](PassFacts& f) { f.daily = true; },
         {{0, R::daily}, {0, R::daily}, {0, R::daily}}},
        {"a delete the account did not carry out: the items from its time",
         [](PassFacts& f) { f.rewalkFrom = kNow - kHour; },
         {{kNow - kHour, R::rewalk}, {kNow - 2'000 + 2, R::pastNewest}, {kNow - 50, R::cursor}}},
        {"a walk paused further back goes on",
         [](PassFacts& f) {
             f.nudged = true;
             // At kNow - 730 this is earlier than the overlap's kNow - 630, so it wins. It moves
             // the items only; the other two lists keep their overlap starts.
             f.pausedSince = overlap - 100;
         },
         {{overlap - 100, R::paused}, {kNow - 2'000, R::overlap}, {overlap, R::overlap}}},
        {"one paused nearer than the nudge's overlap gives way to the walk over it",
         [](PassFacts& f) {
             f.nudged = true;
             // Later than kNow - 630: going on from here would leave the 570 seconds before it
             // unlisted, though the nudge may be about a change in them.
             f.pausedSince = kNow - 60;
         },
         {{overlap, R::overlap}, {kNow - 2'000, R::overlap}, {overlap, R::overlap}}},
        {"a cursor past the ceiling counts as the ceiling",
         [](PassFacts& f) { f.cursor[0] = kNow + 5'000; },
         {{kNow + 300, R::cursor}, {kNow - 2'000 + 2, R::pastNewest}, {kNow - 50, R::cursor}}},
        {"a quiet account: the overlap stops at the cursor, its last busy stretch is not listed again",
         [](PassFacts& f) {
             f.nudged = true;
             // The cursor is older than the last listing's start less 600 s, so it is the start
             // itself; taking another 600 s off would list the busy stretch again. The reason
             // stays overlap although the start equals the cursor.
             f.cursor = {kNow - 5 * kHour, kNow - 5 * kHour, kNow - 5 * kHour};
         },
         {{kNow - 5 * kHour, R::overlap}, {kNow - 5 * kHour, R::overlap}, {kNow - 5 * kHour, R::overlap}}},
        {"nothing starts before 0",
         [](PassFacts& f) {
             f.nudged = true;
             // With no listing yet the overlap would start at 100 - 600 = -500, which is raised to
             // 0.
             f.cursor = {100, 100, 100};
             f.listedAt = {};
         },
         {{0, R::overlap}, {0, R::overlap}, {0, R::overlap}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, so that no change made by one row reaches the next.
        PassFacts facts = busy();
        row.facts(facts);
        const PullPlan plan = planPass(facts);
        // On failure the start is printed as seconds from kNow, which can be read against the
        // offsets in the table.
        EXPECT_EQ(plan.of(ListKind::items), row.want.items) << plan.of(ListKind::items).since - kNow;
        EXPECT_EQ(plan.of(ListKind::tombstones), row.want.tombstones) << plan.of(ListKind::tombstones).since - kNow;
        EXPECT_EQ(plan.of(ListKind::aiRecords), row.want.ai) << plan.of(ListKind::aiRecords).since - kNow;
    }
}

// The overlap each list is measured against: a list that starts at or before it covers it, and the lag of a change
// found behind it is counted from there.
TEST(PullPlan, AListCoversTheOverlapWhenItStartsAtOrBeforeIt) {
    PassFacts facts = busy();
    const PullPlan poll = planPass(facts);
    // Holds although this poll lists items from kNow - 60: the overlap's start is kept apart from
    // the list's start, and comparing the two shows that the poll does not cover it.
    EXPECT_EQ(poll.overlapFrom[0], kNow - 30 - kOverlapSecs);
    EXPECT_FALSE(poll.coversOverlap(ListKind::items));
    EXPECT_FALSE(poll.coversOverlap(ListKind::aiRecords));
    // The only fact that changes. The items' start moves back to kNow - 630, exactly the overlap's
    // start, so a list starting right on it must count as covering it.
    facts.nudged = true;
    const PullPlan nudged = planPass(facts);
    for (const ListKind kind : {ListKind::items, ListKind::tombstones, ListKind::aiRecords})
        EXPECT_TRUE(nudged.coversOverlap(kind));
}

} // namespace
