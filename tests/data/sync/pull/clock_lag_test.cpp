#include "data/sync/pull/clock_lag.h"

#include <QList>

#include <gtest/gtest.h>

using namespace tesra::sync;

namespace {

constexpr qint64 kNow = 1'700'000'000;
constexpr qint64 kReach = kNow - 600;

// A change found before where the walks reached is a clock behind this one: the walks reach back past it from then
// on, as long as such changes keep coming; one from further back than two hours is a late push, not a clock.
TEST(ClockLag, ChangesFoundBehindTheWalksSetHowFarTheyReachBack) {
    struct Case {
        const char* name;
        QList<qint64> behind; // how far before the reach each change was stamped
        qint64 later;         // when the lag is asked for, after the last change
        qint64 want;
    };
    const qint64 hour = 3'600;
    for (const Case& c :
         {Case{"none", {}, 0, 0}, Case{"within the reach", {-30}, 0, 0},
          Case{"an hour behind", {hour}, 0, hour + ClockLag::kMarginSecs},
          Case{"the furthest counts", {600, hour, 60}, 0, hour + ClockLag::kMarginSecs},
          Case{"a late push three days back", {3 * 24 * hour}, 0, 0},
          Case{"forgotten after six quiet hours", {hour}, ClockLag::kMemorySecs, 0},
          Case{"remembered just before", {hour}, ClockLag::kMemorySecs - 1, hour + ClockLag::kMarginSecs}}) {
        SCOPED_TRACE(c.name);
        ClockLag lag;
        for (const qint64 behind : c.behind)
            lag.observe(kReach - behind, kReach, kNow);
        EXPECT_EQ(lag.secs(kNow + c.later), c.want);
    }
}

TEST(ClockLag, ChangesWithinTheLagKeepItRemembered) {
    ClockLag lag;
    lag.observe(kReach - 3'000, kReach, kNow);
    const qint64 later = kNow + ClockLag::kMemorySecs - 10;
    // Found by the walks that reached back for it: each says that clock is still behind.
    lag.observe(later - 600 - 2'000, later - 600, later);
    EXPECT_EQ(lag.secs(later + ClockLag::kMemorySecs - 1), 3'000 + ClockLag::kMarginSecs);
}

// A walk of the whole account sees further than the walks that reach back: a clock hours behind (a wrong time zone)
// is learned from what it found, and the walks' own finds within that lag keep it; a change stamped days back is
// still a late push.
TEST(ClockLag, AWalkOfTheWholeAccountLearnsALagBeyondTheUsualReach) {
    const qint64 threeHours = 3 * 3'600;
    ClockLag lag;
    lag.observe(kReach - threeHours, kReach, kNow);
    EXPECT_EQ(lag.secs(kNow), 0) << "beyond what a walk from the cursors tells";
    lag.observe(kReach - threeHours, kReach, kNow, ClockLag::kMaxFarSecs);
    EXPECT_EQ(lag.secs(kNow), threeHours + ClockLag::kMarginSecs);
    const qint64 later = kNow + ClockLag::kMemorySecs - 10;
    lag.observe(later - 600 - threeHours + 30, later - 600, later);
    EXPECT_EQ(lag.secs(later + ClockLag::kMemorySecs - 1), threeHours + ClockLag::kMarginSecs);

    ClockLag late;
    late.observe(kReach - 3 * 86'400, kReach, kNow, ClockLag::kMaxFarSecs);
    EXPECT_EQ(late.secs(kNow), 0);
}

} // namespace
