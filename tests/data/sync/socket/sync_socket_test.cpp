#include "data/sync/socket/sync_socket.h"
#include "fakes/time/manual_time.h"

#include "data/sync/pending.h"
#include "support/fake_account/fake_account_server.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tesra;
using tesra::test::waitUntil;
using namespace tesra::sync;
using fake::FakeAccountServer;

namespace {

class SyncSocketTest : public testing::Test {
protected:
    ManualTime time;
    FakeAccountServer server{{.basePath = QStringLiteral("/api")}};
    std::optional<QString> base = server.baseUrl() + u'/';
    QByteArray token = FakeAccountServer::kToken;
    int pokes = 0;
    QList<bool> changes;
    SyncSocket socket{time, [this] { return base; },
                      [this] {
                          return Headers{{"Authorization", "Bearer " + token}, {"X-Tesra-Device", "dev-a"}};
                      },
                      [this] { ++pokes; }, [this](bool connected) { changes << connected; }};

    int upgrades() const { return int(server.requestsMatching(QStringLiteral("GET /sync/socket")).size()); }
    // Waits until the socket settled on a failed attempt and its reconnect timer runs.
    void waitForRetry() {
        ASSERT_TRUE(waitUntil([&] { return socket.reconnectPending(); }, 10'000));
    }
    void waitConnected() {
        ASSERT_TRUE(waitUntil([&] { return socket.connected() && server.socketCount() == 1; }, 10'000));
    }
};

TEST(WsUrl, SchemeSlashesAndBlanksAreNormalised) {
    struct Case {
        const char* base;
        const char* want;
    };
    for (const Case& c : {Case{"https://api.example.com/v1/", "wss://api.example.com/v1/sync/socket"},
                          Case{"http://127.0.0.1:8080//", "ws://127.0.0.1:8080/sync/socket"},
                          Case{"  https://h  ", "wss://h/sync/socket"}, Case{"wss://h", "wss://h/sync/socket"}}) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(SyncSocket::wsUrlFor(QString::fromLatin1(c.base)), QString::fromLatin1(c.want));
    }
}

TEST_F(SyncSocketTest, ConnectsWithTheOwnersHeadersAndTurnsABurstIntoOnePoke) {
    socket.start();
    socket.start(); // a second start does nothing
    waitConnected();
    EXPECT_EQ(changes, QList<bool>{true});
    const auto upgrade = server.requestsMatching(QStringLiteral("GET /sync/socket"));
    ASSERT_EQ(upgrade.size(), 1);
    EXPECT_EQ(upgrade[0].headers.value("authorization"), "Bearer " + token);
    EXPECT_EQ(upgrade[0].headers.value("x-tesra-device"), "dev-a");

    // Five messages 100 ms apart: one poke, 250 ms after the fifth.
    QSignalSpy sockets(&server, &FakeAccountServer::socketsChanged);
    for (int i = 0; i < 5; ++i) {
        const qint64 before = time.nextDueMs().value_or(-1);
        server.nudge();
        // The message has arrived once the poke timer moved.
        ASSERT_TRUE(waitUntil([&] { return time.nextDueMs().value_or(-1) != before; }, 10'000));
        if (i < 4) time.advance(100);
    }
    time.advance(249);
    EXPECT_EQ(pokes, 0);
    time.advance(1);
    EXPECT_EQ(pokes, 1);
    time.advance(10'000);
    EXPECT_EQ(pokes, 1);
}

TEST_F(SyncSocketTest, RefusedAttemptsBackOffToThirtySecondsAndReportNoChange) {
    server.setSocketMode(FakeAccountServer::SocketMode::refuse);
    socket.start();
    for (const qint64 wait : {1'000, 2'000, 4'000, 8'000, 16'000, 30'000, 30'000}) {
        const int before = upgrades();
        waitForRetry();
        EXPECT_EQ(time.nextDueMs().value_or(0) - time.nowMs(), wait);
        time.advance(wait);
        ASSERT_TRUE(waitUntil([&] { return upgrades() == before + 1; }, 10'000)) << wait;
    }
    EXPECT_TRUE(changes.isEmpty());

    // After one good connection that drops, the next attempt comes after 1 s.
    waitForRetry();
    server.setSocketMode(FakeAccountServer::SocketMode::accept);
    time.advance(30'000);
    waitConnected();
    server.dropSockets();
    waitForRetry();
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_EQ(time.nextDueMs().value_or(0) - time.nowMs(), 1'000);
}

TEST_F(SyncSocketTest, StopEndsTheConnectionAndEveryPendingAttempt) {
    socket.start();
    waitConnected();
    socket.stop();
    EXPECT_FALSE(socket.connected());
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }, 10'000));

    server.setSocketMode(FakeAccountServer::SocketMode::refuse);
    socket.start();
    waitForRetry();
    socket.stop();
    const int before = upgrades();
    time.advance(120'000);
    QTest::qWait(50);
    EXPECT_EQ(upgrades(), before);
    EXPECT_EQ(time.pendingTimers(), 0);

    // A later start connects again with what the owner gives now.
    server.setSocketMode(FakeAccountServer::SocketMode::accept);
    socket.start();
    waitConnected();
}

TEST_F(SyncSocketTest, APeerThatStopsAnsweringPingsIsDropped) {
    socket.start();
    waitConnected();
    // A live peer answers each 30 s ping before the next.
    for (int i = 0; i < 3; ++i) {
        time.advance(SyncSocket::kPingInterval);
        EXPECT_TRUE(socket.awaitingPong());
        ASSERT_TRUE(waitUntil([&] { return !socket.awaitingPong(); }, 10'000)) << "ping " << i;
        EXPECT_TRUE(socket.connected());
    }

    socket.stop();
    server.setSocketMode(FakeAccountServer::SocketMode::silent);
    socket.start();
    ASSERT_TRUE(waitUntil([&] { return socket.connected(); }, 10'000));
    // The first unanswered ping is waited for; the next tick finds it still unanswered.
    time.advance(SyncSocket::kPingInterval);
    EXPECT_TRUE(socket.awaitingPong());
    EXPECT_TRUE(socket.connected());
    time.advance(SyncSocket::kPingInterval);
    EXPECT_FALSE(socket.connected());
    EXPECT_TRUE(socket.reconnectPending());
}

// Tests on a manual clock move time on only once nothing is on the wire, which only real time brings: a connection
// opening, a pong, a nudge the server sent.
TEST_F(SyncSocketTest, WhatIsOnItsWayOverTheWireKeepsItUnsettled) {
    EXPECT_TRUE(socket.settled());
    socket.start();
    EXPECT_FALSE(socket.settled()) << "opening";
    ASSERT_TRUE(waitUntil([&] { return socket.settled(); }, 10'000));
    EXPECT_TRUE(socket.connected());

    // Once the server counts its nudge read, the poke is on the manual clock: no further event is needed.
    server.nudge();
    EXPECT_EQ(server.nudgesUnread(), 1);
    ASSERT_TRUE(waitUntil([&] { return server.nudgesUnread() == 0; }, 10'000));
    time.advance(SyncSocket::kPokeDelay);
    EXPECT_EQ(pokes, 1);

    time.advance(SyncSocket::kPingInterval);
    EXPECT_FALSE(socket.settled()) << "a ping out";
    ASSERT_TRUE(waitUntil([&] { return socket.settled(); }, 10'000));
    EXPECT_TRUE(socket.connected());

    // A failed attempt waits for its timer: settled.
    server.setSocketMode(FakeAccountServer::SocketMode::refuse);
    server.dropSockets();
    ASSERT_TRUE(waitUntil([&] { return socket.reconnectPending(); }, 10'000));
    EXPECT_TRUE(socket.settled());
    time.advance(SyncSocket::kFirstBackoff);
    EXPECT_FALSE(socket.settled()) << "opening again";
    ASSERT_TRUE(waitUntil([&] { return socket.settled(); }, 10'000));
    EXPECT_FALSE(socket.connected());
    EXPECT_EQ(server.nudgesUnread(), 0);
}

TEST_F(SyncSocketTest, WithoutAnAddressOrWhereATokenMayNotGoItOnlyWaits) {
    base.reset();
    socket.start();
    EXPECT_TRUE(socket.reconnectPending());
    base = QStringLiteral("http://203.0.113.7:9/api");
    time.advance(1'000);
    EXPECT_TRUE(socket.reconnectPending());
    base = server.baseUrl();
    time.advance(2'000);
    waitConnected();
    EXPECT_EQ(upgrades(), 1);
}

} // namespace
