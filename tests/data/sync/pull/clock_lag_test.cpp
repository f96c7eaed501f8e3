#include "data/sync/pull/clock_lag.h"

#include "data/sync/pull/pull_plan.h"

#include <QList>

#include <gtest/gtest.h>

using namespace tesra::sync;

namespace {

constexpr qint64 kHour = 3'600;
constexpr qint64 kMemoryMs = ClockLag::kMemorySecs * 1'000;

// The newest change a pass found behind the overlap is a clock behind the account's: the passes that answer nudges
// reach back past it from then on, as long as such changes keep coming; one from further back than any clock can be
// is a late push, not a clock.
TEST(ClockLag, ChangesFoundBehindTheOverlapSetHowFarTheNudgedPassesReachBack) {
    struct Case {
        const char* name;
        QList<qint64> behind; // how far behind the account's clock each change was stamped, a pass each
        qint64 laterMs;       // when the lag is asked for, on the steady clock after the last change
        qint64 want;
    };
    for (const Case& c : {Case{"none", {}, 0, 0}, Case{"not behind", {-30}, 0, 0},
                          Case{"an hour behind", {kHour}, 0, kHour + ClockLag::kMarginSecs},
                          Case{"the furthest of the passes counts", {600, kHour, 60}, 0, kHour + ClockLag::kMarginSecs},
                          Case{"as far as a clock can be", {kFarSecs}, 0, kFarSecs + ClockLag::kMarginSecs},
                          Case{"a late push three days back", {3 * 24 * kHour}, 0, 0},
                          Case{"forgotten after six quiet hours", {kHour}, kMemoryMs, 0},
                          Case{"remembered just before", {kHour}, kMemoryMs - 1, kHour + ClockLag::kMarginSecs}}) {
        SCOPED_TRACE(c.name);
        ClockLag lag;
        for (const qint64 behind : c.behind)
            lag.observe(behind, 0);
        EXPECT_EQ(lag.secs(c.laterMs), c.want);
    }
}

TEST(ClockLag, ChangesWithinTheLagKeepItRemembered) {
    ClockLag lag;
    lag.observe(3 * kHour, 0);
    // Found by the passes that reached back for it: each says that clock is still behind.
    lag.observe(3 * kHour - 30, kMemoryMs - 10);
    EXPECT_EQ(lag.secs(2 * kMemoryMs - 11), 3 * kHour + ClockLag::kMarginSecs);
    EXPECT_EQ(lag.secs(2 * kMemoryMs - 10), 0);
}

} // namespace
