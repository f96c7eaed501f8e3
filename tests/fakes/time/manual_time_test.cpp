/*
 * Checks a clock that moves only when told to, and the timers that run on it. Advancing it calls
 * the due callbacks in order, each seeing its own due time as the present. A timer lives as long
 * as its handle, so the tests keep the handles they need.
 */
#include "fakes/time/manual_time.h"

#include "support/coro.h"

#include <QCoroTask>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tesra::ManualTime;

TEST(ManualTime, FiresDueTimersInOrderAtTheirOwnTime) {
    ManualTime time(0);
    QList<std::pair<QString, qint64>> fired;
    auto a = time.singleShot(300ms, [&] { fired.append({QStringLiteral("a"), time.nowMs()}); });
    auto b = time.repeating(100ms, [&] { fired.append({QStringLiteral("b"), time.nowMs()}); });
    auto c = time.singleShot(100ms, [&] { fired.append({QStringLiteral("c"), time.nowMs()}); });

    // The repeating timer fires at 100 and 200, the single one at 100, and the clock then goes on
    // to 250 although nothing is due there.
    time.advance(250);
    EXPECT_EQ(fired, (QList<std::pair<QString, qint64>>{{"b", 100}, {"c", 100}, {"b", 200}}));
    EXPECT_EQ(time.nowMs(), 250);
    fired.clear();
    time.advance(50);
    // Started first, so at a shared due time "a" goes before the repeating timer's next round.
    EXPECT_EQ(fired, (QList<std::pair<QString, qint64>>{{"a", 300}, {"b", 300}}));
    EXPECT_FALSE(a->isActive());
    EXPECT_TRUE(b->isActive());
}

TEST(ManualTime, CancelledOrDestroyedTimersNeverFire) {
    ManualTime time;
    int fired = 0;
    auto kept = time.singleShot(10ms, [&] { ++fired; });
    time.singleShot(10ms, [&] { fired += 100; }); // handle dropped at once: cancelled
    kept->cancel();
    std::unique_ptr<tesra::TimerHandle> self;
    // The callback reads self only during advance(), after the assignment is done. Without the
    // cancel it would fire 20 times in 100 ms.
    self = time.repeating(5ms, [&] {
        fired += 10;
        self->cancel(); // a timer may stop itself from its own callback
    });
    time.advance(100);
    EXPECT_EQ(fired, 10);
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST(ManualTime, TimersStartedByTimersFireWithinTheSameAdvance) {
    ManualTime time(0);
    QList<qint64> at;
    // Declared outside the callback, because a handle local to it would cancel the timer on
    // return.
    std::unique_ptr<tesra::TimerHandle> second;
    auto first = time.singleShot(10ms, [&] {
        at << time.nowMs();
        second = time.singleShot(10ms, [&] { at << time.nowMs(); });
    });
    // The second timer is due at 10 + 10 = 20, still within the 25.
    time.advance(25);
    EXPECT_EQ(at, (QList<qint64>{10, 20}));
}

namespace {
QCoro::Task<int> sleepThenAnswer(tesra::TimerSource& timers) {
    co_await timers.sleep(50ms);
    co_return 42;
}
} // namespace

TEST(TimerSource, SleepResumesWhenTheTimerFires) {
    ManualTime time(0);
    auto task = sleepThenAnswer(time);
    // The clock is advanced from the event loop, since await() holds this thread until the task
    // ends.
    QTimer::singleShot(0, [&] { time.advance(50); });
    EXPECT_EQ(tesra::test::await(std::move(task)), 42);
}
