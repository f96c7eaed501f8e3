/*
 * Runs calls through the channel registry and through the scripted fake host, both of which answer
 * invoke with a task that the tests await. The small coroutines at the top serve as handlers: one
 * echoes, one throws and one stays suspended until released. Failures of different kinds arrive as
 * ChannelError, and codeOf turns them into plain strings to compare.
 */
#include "platform/channel/channel_registry.h"
#include "platform/fake/fake_host.h"

#include "support/coro.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tesra::platform;

namespace {

// Sends back both inputs, so the test can see that method and arguments reached the handler
// unchanged.
QCoro::Task<QVariant> echo(QString method, QVariant args) {
    co_return QVariantMap{{QStringLiteral("method"), method}, {QStringLiteral("args"), args}};
}

// The co_return is never reached, but it makes this a coroutine: the error is kept in the task and
// comes out where it is awaited. Without it the throw would leave the call itself.
QCoro::Task<QVariant> failing(QString, QVariant) {
    throw ChannelError(QStringLiteral("denied"), QStringLiteral("not allowed"));
    co_return {};
}

// Answers only when the test lets it, like a host stuck on a slow pasteboard owner.
QTimer* g_stuckHost = nullptr;

// The timer lives in the coroutine's frame, so the global pointer is good only while the call is
// suspended here. It is cleared right after the wait, and that null is how unstick() learns that
// the handler has moved on.
QCoro::Task<QVariant> slow(QString, QVariant) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1h);
    g_stuckHost = &timer;
    co_await timer;
    g_stuckHost = nullptr;
    co_return true;
}

// Lets the stuck host answer at last and waits for it, so no call of the test is still running when it ends.
QCoro::Task<void> unstick() {
    // Starting the timer again with 0 replaces the hour's wait. It fires only from the event loop,
    // so the loop below must sleep rather than spin, or the pointer would never be cleared.
    if (g_stuckHost) g_stuckHost->start(0);
    while (g_stuckHost)
        co_await QCoro::sleepFor(1ms);
}

// Gives "ok" for a call that returns and the error's code for a ChannelError; any other exception
// passes through and fails the test.
QString codeOf(HostChannels& host, const QString& channel, std::optional<std::chrono::milliseconds> timeout = {}) {
    try {
        tesra::test::await(host.invoke(channel, QStringLiteral("m"), {}, timeout));
    } catch (const ChannelError& e) {
        return e.code();
    }
    return QStringLiteral("ok");
}

} // namespace

TEST(ChannelRegistry, RoutesCallsToTheChannelsHandler) {
    ChannelRegistry registry;
    registry.setHandler(QStringLiteral("tesra/clipboard"), &echo);
    const QVariant answer =
        tesra::test::await(registry.invoke(QStringLiteral("tesra/clipboard"), QStringLiteral("readText"), 7));
    EXPECT_EQ(answer.toMap().value(QStringLiteral("method")).toString(), QStringLiteral("readText"));
    EXPECT_EQ(answer.toMap().value(QStringLiteral("args")).toInt(), 7);
}

TEST(ChannelRegistry, ReportsMissingHandlersHostErrorsAndTimeouts) {
    ChannelRegistry registry;
    registry.setHandler(QStringLiteral("fails"), &failing);
    registry.setHandler(QStringLiteral("slow"), &slow);
    EXPECT_EQ(codeOf(registry, QStringLiteral("absent")), QStringLiteral("unimplemented"));
    EXPECT_EQ(codeOf(registry, QStringLiteral("fails")), QStringLiteral("denied"));
    // The limit of 20 ms ends the caller's wait, not the handler, which still sits on its one-hour
    // timer and has to be released below.
    EXPECT_EQ(codeOf(registry, QStringLiteral("slow"), 20ms), QStringLiteral("timeout"));
    tesra::test::await(unstick());
}

TEST(FakeHost, RecordsCallsAndAnswersAsScripted) {
    FakeHost host;
    host.answer(QStringLiteral("tesra/clipboard"), QStringLiteral("changeCount"), 3);
    host.answerWith(QStringLiteral("tesra/input"), QStringLiteral("double"),
                    [](const QVariant& v) { return v.toInt() * 2; });
    host.fail(QStringLiteral("tesra/sound"), QStringLiteral("play"));
    host.hang(QStringLiteral("tesra/frontmost"), QStringLiteral("get"));

    EXPECT_EQ(tesra::test::await(host.invoke(QStringLiteral("tesra/clipboard"), QStringLiteral("changeCount"))).toInt(),
              3);
    EXPECT_EQ(tesra::test::await(host.invoke(QStringLiteral("tesra/input"), QStringLiteral("double"), 21)).toInt(), 42);
    EXPECT_THROW(tesra::test::await(host.invoke(QStringLiteral("tesra/sound"), QStringLiteral("play"))), ChannelError);
    // Nothing scripted ever answers this call, so the limit of 10 ms is what ends it.
    EXPECT_THROW(tesra::test::await(host.invoke(QStringLiteral("tesra/frontmost"), QStringLiteral("get"), {}, 10ms)),
                 ChannelError);
    EXPECT_THROW(tesra::test::await(host.invoke(QStringLiteral("tesra/none"), QStringLiteral("x"))), ChannelError);

    // The failed, the hung and the unscripted call count too: a call is recorded whatever becomes
    // of it.
    ASSERT_EQ(host.calls().size(), 5);
    EXPECT_EQ(host.callsTo(QStringLiteral("tesra/input")).first().arguments.toInt(), 21);
}
