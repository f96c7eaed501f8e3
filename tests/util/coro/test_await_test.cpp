#include "support/coro.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerLater() {
    co_await QCoro::sleepFor(1ms);
    co_return 42;
}

QCoro::Task<void> never() { co_await QCoro::sleepFor(24h); }

QCoro::Task<void> failLater() {
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("refused");
}

} // namespace

TEST(TestAwait, GivesTheResultOrRethrows) {
    EXPECT_EQ(tesra::test::await(answerLater()), 42);
    EXPECT_THROW(tesra::test::await(failLater()), std::runtime_error);
}

TEST(TestAwaitDeathTest, ATaskThatNeverEndsFailsTheTestNamingWhereItWasAwaited) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The line number is part of the message: the test that hangs is found without a debugger.
    EXPECT_EXIT(tesra::test::await(never(), 50ms), testing::ExitedWithCode(1),
                "test_await_test\\.cpp:[0-9]+: test::await timed out after 50 ms");
}
