#include "engine_fixture.h"

#include <QSignalSpy>

using namespace tesra;
using namespace tesra::test;
using namespace std::chrono_literals;
using fake::Fault;
using fake::FaultKind;
using sync::SyncKind;

namespace {

class OnlineStateTest : public EngineFixture {
protected:
    // Clock times (seconds from `start`) at which the engine asked for an item page.
    QList<qint64> pageTimes;
    qint64 start = 0;

    void watchPages() {
        start = time.nowMs();
        QObject::connect(&server, &fake::FakeAccountServer::requestRecorded, &server, [this] {
            const auto all = server.requests();
            if (all.last().method == "GET" && all.last().path == "/tesras") pageTimes << (time.nowMs() - start) / 1'000;
        });
    }
};

TEST_F(OnlineStateTest, AFailureStreakRetriesWithGrowingPausesAndShowsOfflineAfterTheGrace) {
    bind();
    // Every page is refused from now on; the socket stays up, so polls come every 45 s.
    server.addFault(QStringLiteral("GET /tesras"), Fault{.status = 503}, -1);
    watchPages();
    engine.kick(); // nothing queued: no request, no failure
    Pending<Done> first(finished(engine.pullRemote()));
    ASSERT_TRUE(first.wait());
    EXPECT_EQ(engine.state(), sync::SyncState::synced()) << "within the grace";
    advanceIdle(14'000);
    EXPECT_EQ(engine.state(), sync::SyncState::synced());
    advanceIdle(1'000);
    EXPECT_EQ(engine.state(), sync::SyncState::offline());
    advanceIdle(135'000 - 15'000);
    // Retries 3, 6, 12, 24, 30, 30 s apart (at 3, 9, 21, 45, 75, 105, 135); the polls meanwhile leave it to them.
    EXPECT_EQ(pageTimes, (QList<qint64>{0, 3, 9, 21, 45, 75, 105, 135}));

    // One success ends the streak; the next failure starts again at 3 s.
    server.clearFaults();
    advanceIdle(30'000);
    EXPECT_EQ(engine.state(), sync::SyncState::synced());
    server.addFault(QStringLiteral("GET /tesras"), Fault{.status = 503}, -1);
    pageTimes.clear();
    start = time.nowMs();
    Pending<Done> again(finished(engine.pullRemote()));
    ASSERT_TRUE(again.wait());
    advanceIdle(4'000);
    EXPECT_EQ(pageTimes.mid(0, 2), (QList<qint64>{0, 3}));
}

// A server that fails every request hears one item page per step of the back-off, as the outbox does, not a page
// at every poll besides (about three per 30 s step, ~390 an hour per desktop); once it is back, what it got meanwhile
// arrives within a step.
TEST_F(OnlineStateTest, AFailingServerGetsOnePagePerRetryAndIsPulledFromWithinAStepOnceItIsBack) {
    bind();
    server.addFault(QStringLiteral(".*"), Fault{.status = 500}, -1);
    server.dropSockets();
    ASSERT_TRUE(waitUntil([&] { return !engine.socketConnected(); }, 10'000));
    server.clearRequests();
    watchPages();
    Pending<Done> first(finished(engine.pullRemote()));
    ASSERT_TRUE(first.wait());
    advanceIdle(240'000);
    EXPECT_EQ(pageTimes, (QList<qint64>{0, 3, 9, 21, 45, 75, 105, 135, 165, 195, 225}));
    EXPECT_EQ(countOf(QStringLiteral("GET /tombstones")), 0);

    server.account().putItem(sealedEnvelope(textItem(QStringLiteral("meanwhile"), now(), QStringLiteral("x"))));
    server.clearFaults();
    advanceIdle(30'000);
    EXPECT_TRUE(db.getByUid(QStringLiteral("meanwhile")));
    EXPECT_EQ(engine.state(), sync::SyncState::synced());
}

// Pushes that go through end the failure streak; pages that keep failing must still not read as synced.
TEST_F(OnlineStateTest, PagesThatKeepFailingShowOfflineThoughPushesGoThrough) {
    bind();
    server.addFault(QStringLiteral("GET /tesras"), Fault{.status = 400, .body = R"({"error":"bad_cursor"})"}, -1);
    await(engine.pullRemote());
    for (int i = 0; i < 4; ++i) {
        queuePush(textItem(QStringLiteral("p%1").arg(i), now(), QStringLiteral("x")));
        engine.kick();
        advanceIdle(5'000);
    }
    EXPECT_EQ(db.pendingCount(), 0);
    EXPECT_EQ(engine.state(), sync::SyncState::offline());
    server.clearFaults();
    advanceIdle(60'000, 5'000);
    EXPECT_EQ(engine.state(), sync::SyncState::synced());
}

TEST_F(OnlineStateTest, QueuedAndRejectedWorkOutranksTheOfflineState) {
    bind();
    server.addFault(QStringLiteral(".*"), Fault{.kind = FaultKind::dropBefore}, -1);
    db.upsert(textItem(QStringLiteral("r"), 1, QStringLiteral("x")));
    db.recordRejection(QStringLiteral("r"), store::kOpPush, 413, 1);
    await(engine.pullRemote());
    advanceIdle(20'000);
    EXPECT_EQ(engine.state(), (sync::SyncState{SyncKind::quotaFull, 1}));
    db.upsert(textItem(QStringLiteral("q"), 2, QStringLiteral("y")), false, true);
    EXPECT_EQ(engine.state(), (sync::SyncState{SyncKind::pending, 1}));
    EXPECT_EQ(engine.itemState(QStringLiteral("q")), sync::TesraSync::syncing);
    db.queueOpInTxn(QStringLiteral("r"), store::kOpDelete, 3);
    db.recordRejection(QStringLiteral("r"), store::kOpPush, 413, 1);
    EXPECT_EQ(engine.itemState(QStringLiteral("r")), sync::TesraSync::syncing) << "queued wins over blocked";
}

TEST_F(OnlineStateTest, ATokenCloseToExpiryIsRefreshedBeforeTheFlush) {
    struct Case {
        qint64 lifeLeft;
        bool refreshed;
    };
    for (const Case& c : {Case{119, true}, Case{120, true}, Case{121, false}}) {
        SCOPED_TRACE(c.lifeLeft);
        refresher.calls = 0;
        refresher.next = {
            .accessToken = QStringLiteral("fresh"), .refreshToken = QStringLiteral("r2"), .expiresAt = now() + 3'600};
        server.account().acceptToken(QStringLiteral("fresh"));
        sync::SyncBinding hosted = binding();
        hosted.refreshable = true;
        hosted.refreshToken = QStringLiteral("r1");
        hosted.accessExpiresAt = now() + c.lifeLeft;
        hosted.credentialScope = QStringLiteral("scope");
        engine.bind(hosted, true);
        waitIdle();
        refresher.stored.clear();
        queuePush(textItem(QStringLiteral("x"), now(), QStringLiteral("x")));
        await(engine.cycle());
        EXPECT_EQ(refresher.calls, c.refreshed ? 1 : 0);
        EXPECT_EQ(engine.accessToken(),
                  c.refreshed ? QStringLiteral("fresh") : QString::fromLatin1(fake::FakeAccountServer::kToken));
        if (c.refreshed) {
            EXPECT_EQ(refresher.lastToken, u"r1");
            EXPECT_EQ(refresher.stored,
                      (QList<std::pair<QString, QString>>{{QStringLiteral("scope"), QStringLiteral("r2")}}));
            EXPECT_EQ(server.requestsMatching(QStringLiteral("PUT /tesra/x")).last().headers.value("authorization"),
                      "Bearer fresh");
        }
    }
}

// The auth service's "expires_at" is read on its clock; a device clock far ahead of it must not hold back a
// token that was just refreshed.
TEST_F(OnlineStateTest, ADeviceClockAheadOfTheAuthServiceStillSendsTheRefreshedToken) {
    refresher.next = {
        .accessToken = QStringLiteral("fresh"), .refreshToken = QStringLiteral("r2"), .expiresAt = now() - 7'200};
    server.account().acceptToken(QStringLiteral("fresh"));
    sync::SyncBinding hosted = binding();
    hosted.refreshable = true;
    hosted.refreshToken = QStringLiteral("r1");
    hosted.accessExpiresAt = now() - 7'200;
    engine.bind(hosted, true);
    waitIdle();
    queuePush(textItem(QStringLiteral("ahead"), now(), QStringLiteral("x")));
    await(engine.cycle());
    EXPECT_GE(refresher.calls, 1);
    const auto pushes = server.requestsMatching(QStringLiteral("PUT /tesra/ahead"));
    ASSERT_FALSE(pushes.isEmpty()) << "the flush was held back by this device's clock";
    EXPECT_EQ(pushes.last().headers.value("authorization"), "Bearer fresh");
}

TEST_F(OnlineStateTest, ARevokedRefreshSignsOutOnceAndStopsAllTraffic) {
    refresher.revoked = true;
    sync::SyncBinding hosted = binding();
    hosted.refreshable = true;
    hosted.refreshToken = QStringLiteral("r1");
    hosted.accessExpiresAt = now() + 10;
    QSignalSpy signedOut(&engine, &sync::SyncEngine::signedOutChanged);
    bind(hosted);
    await(engine.cycle());
    EXPECT_TRUE(engine.signedOut());
    EXPECT_EQ(signedOut.size(), 1);
    EXPECT_EQ(logText().count(QStringLiteral("token refresh refused: session revoked, sign-in required")), 1);
    const int before = server.requestCount();
    queuePush(textItem(QStringLiteral("meanwhile"), now(), QStringLiteral("x")));
    engine.kick();
    advanceIdle(600'000, 5'000);
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_EQ(refresher.calls, 1);
}

// The server, not this device's clock, says when a token has expired (the device's clock runs slow, or the
// service ended the token early): a 401 refreshes it once, for every request refused meanwhile, and sends again.
// Only a refused refresh signs out.
TEST_F(OnlineStateTest, A401BeforeTheTokensExpiryRefreshesOnceAndSendsAgain) {
    struct Case {
        const char* name;
        bool revoked;
        bool networkDown;    // the refresh fails until the network is back
        bool freshIsRefused; // the refreshed token is refused as well
        bool signedOut;
        bool synced;
        int refreshes;
    };
    int round = 0;
    for (const Case& c : {Case{"refreshed", false, false, false, false, true, 1},
                          Case{"refresh refused", true, false, false, true, false, 1},
                          Case{"refresh failed, then the network came back", false, true, false, false, true, 2},
                          Case{"the fresh token is refused too", false, false, true, false, false, 1}}) {
        SCOPED_TRACE(c.name);
        const QString fresh = QStringLiteral("fresh-%1").arg(++round);
        refresher.calls = 0;
        refresher.revoked = c.revoked;
        refresher.failure = c.networkDown ? std::optional(QStringLiteral("no network")) : std::nullopt;
        refresher.next = {.accessToken = fresh, .refreshToken = QStringLiteral("r2"), .expiresAt = now() + 3'600};
        if (!c.freshIsRefused) server.account().acceptToken(fresh);
        sync::SyncBinding hosted = binding();
        hosted.accessToken = QStringLiteral("ended early");
        hosted.refreshable = true;
        hosted.refreshToken = QStringLiteral("r1");
        hosted.accessExpiresAt = now() + 3'000;
        const QString uid = QStringLiteral("pushed-%1").arg(round);
        queuePush(textItem(uid, now(), QStringLiteral("x")));
        engine.bind(hosted, true);
        engine.kick(); // a flush beside the first pull: both are refused
        waitIdle();
        if (c.networkDown) {
            EXPECT_FALSE(server.account().item(uid));
            refresher.failure.reset();
        }
        advanceIdle(60'000, 3'000);
        EXPECT_EQ(refresher.calls, c.refreshes);
        EXPECT_EQ(engine.signedOut(), c.signedOut);
        EXPECT_EQ(server.account().item(uid).has_value(), c.synced);
        EXPECT_EQ(engine.cursors().lastPullAt > 0, c.synced);
        engine.disconnect();
        db.clearAllPendingSync();
    }
}

// A token that ends while a photo's blob uploads is refreshed there and then, and the push goes on in the same
// pass: a 401 taken for a plain upload failure left the photo for the next poll, and the other desktops saw it a
// minute and more later. A revoked session is the pull's to judge: the upload does not refresh it.
TEST_F(OnlineStateTest, A401DuringABlobUploadRefreshesTheTokenAndThePushGoesOn) {
    struct Case {
        const char* name;
        const char* body;
        int refreshes;
        bool pushed;
    };
    int round = 0;
    for (const Case& c : {Case{"token expired", R"({"error":"token_expired"})", 1, true},
                          Case{"session revoked", R"({"error":"session_revoked"})", 0, false}}) {
        SCOPED_TRACE(c.name);
        const QString fresh = QStringLiteral("fresh-%1").arg(++round);
        server.account().acceptToken(fresh);
        refresher.calls = 0;
        refresher.next = {.accessToken = fresh, .refreshToken = QStringLiteral("r2"), .expiresAt = now() + 3'600};
        sync::SyncBinding hosted = binding();
        hosted.refreshable = true;
        hosted.refreshToken = QStringLiteral("r1");
        hosted.accessExpiresAt = now() + 3'000;
        bind(hosted);
        server.clearRequests();

        models::Tesra photo = textItem(QStringLiteral("photo-%1").arg(round), now(), QString());
        photo.content.reset();
        photo.kind = models::Kind::photo;
        photo.blobKey = QStringLiteral("blob-%1").arg(round);
        ASSERT_TRUE(blobs.write(*photo.blobKey, "picture bytes"));
        server.addFault(QStringLiteral("POST /blob"), Fault{.status = 401, .body = c.body});
        queuePush(photo);
        engine.kick();
        waitIdle();

        EXPECT_EQ(refresher.calls, c.refreshes);
        const auto posts = server.requestsMatching(QStringLiteral("POST /blob"));
        ASSERT_EQ(posts.size(), c.pushed ? 2 : 1);
        if (c.pushed) {
            EXPECT_EQ(posts[1].headers.value("authorization"), "Bearer " + fresh.toUtf8());
        }
        EXPECT_EQ(server.account().item(photo.uid).has_value(), c.pushed) << "in the same pass";
        EXPECT_EQ(db.pendingCount(), c.pushed ? 0 : 1);
        engine.disconnect();
        db.clearAllPendingSync();
    }
}

// A token that went through and then really expired is refreshed however soon after the refresh that gave it, and
// a multipart upload it expired in goes on at the refused part: a 70 MiB upload refused at its third part was
// aborted and sent again from its first. The account refuses each token because it expired on its clock.
TEST_F(OnlineStateTest, ATokenThatExpiresSoonAfterARefreshIsRefreshedAgainAndTheUploadGoesOnAtItsPart) {
    struct Case {
        const char* name;
        bool firstOnAPush; // else at the upload's start
        int starts;
    };
    for (const Case& c :
         {Case{"first refused on a push", true, 1}, Case{"first refused at the upload's start", false, 2}}) {
        SCOPED_TRACE(c.name);
        const QString round = c.firstOnAPush ? QStringLiteral("a") : QStringLiteral("b");
        const QString first = QStringLiteral("first-") + round;
        const QString second = QStringLiteral("second-") + round;
        const QString third = QStringLiteral("third-") + round;
        for (const QString& token : {first, second, third})
            server.account().acceptToken(token);
        refresher.calls = 0;
        refresher.next = {.accessToken = second, .refreshToken = QStringLiteral("r2"), .expiresAt = now() + 3'600};
        sync::SyncBinding hosted = binding();
        hosted.accessToken = first;
        hosted.refreshable = true;
        hosted.refreshToken = QStringLiteral("r1");
        hosted.accessExpiresAt = now() + 3'000;
        bind(hosted);

        QObject context;
        QObject::connect(&engine, &sync::SyncEngine::refreshEnded, &context,
                         [&] { refresher.next.accessToken = third; });
        // The second token expires on the account once two parts went through with it.
        int parts = 0;
        QObject::connect(&server, &fake::FakeAccountServer::requestRecorded, &context, [&] {
            const auto last = server.requests().last();
            if (last.method == "PUT" && last.path.startsWith("/blob/mpu/") && ++parts == 2)
                server.account().acceptToken(second, now());
        });
        server.account().acceptToken(first, now());
        server.clearRequests();
        if (c.firstOnAPush) {
            queuePush(textItem(QStringLiteral("note-") + round, now(), QStringLiteral("x")));
            advanceIdle(1'000);
        }
        models::Tesra photo = textItem(QStringLiteral("photo-") + round, now(), QString());
        photo.content.reset();
        photo.kind = models::Kind::photo;
        photo.blobKey = QStringLiteral("big-") + round;
        // Above the single upload's 64 MiB: three parts of the account's 32 MiB.
        ASSERT_TRUE(blobs.write(*photo.blobKey, QByteArray(64 * 1024 * 1024 + 1'024, 'p')));
        queuePush(photo);
        await(engine.cycle());
        ASSERT_TRUE(waitUntil([&] { return db.pendingCount() == 0 && engine.idle(); }, 60'000));

        EXPECT_EQ(refresher.calls, 2);
        QList<int> numbers;
        QList<QByteArray> carried;
        for (const auto& part : server.requestsMatching(QStringLiteral("PUT /blob/mpu/.*"))) {
            numbers << part.queryValue(QStringLiteral("part")).toInt();
            carried << part.headers.value("authorization").mid(7);
        }
        EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 3})) << "no part sent again but the refused one";
        EXPECT_EQ(carried, (QList<QByteArray>{second.toUtf8(), second.toUtf8(), second.toUtf8(), third.toUtf8()}));
        EXPECT_EQ(countOf(QStringLiteral("POST /blob/mpu")), c.starts);
        EXPECT_EQ(countOf(QStringLiteral("DELETE /blob/mpu/.*")), 0) << "nothing aborted";
        EXPECT_TRUE(server.account().blob(*photo.blobKey));
        EXPECT_TRUE(server.account().item(photo.uid));
        engine.disconnect();
        db.clearAllPendingSync();
    }
}

// A server that answers every request, the socket's upgrade included, 429 or 503 with "Retry-After" hears nothing
// until the pause it asked for has ended: not from the outbox, the pull, the polls, the retries nor the socket's
// reconnects. Under 429 with "Retry-After: 20" on every route each desktop sent 76 requests in 60 s.
TEST_F(OnlineStateTest, AServerThatAsksForAPauseHearsNothingUntilItEnds) {
    struct Case {
        const char* name;
        int status;
        QByteArray retryAfter;
        qint64 pauseMs;
        qint64 stepMs;
    };
    for (const Case& c :
         {Case{"429 for 20 s", 429, "20", 20'000, 1'000}, Case{"503 for 45 s", 503, "45", 45'000, 1'000},
          Case{"429 for a day, held an hour", 429, "86400", 3'600'000, 10'000}}) {
        SCOPED_TRACE(c.name);
        bind();
        server.addFault(QStringLiteral(".*"), Fault{.status = c.status, .retryAfter = c.retryAfter}, -1);
        server.dropSockets();
        ASSERT_TRUE(waitUntil([&] { return !engine.socketConnected(); }, 10'000));
        const qint64 start = time.nowMs();
        QList<qint64> sentAt;
        QObject context;
        QObject::connect(&server, &fake::FakeAccountServer::requestRecorded, &context,
                         [&] { sentAt << time.nowMs() - start; });
        const QString uid = QStringLiteral("paused-%1").arg(c.pauseMs);
        queuePush(textItem(uid, now(), QStringLiteral("x")));
        engine.kick();
        waitIdle();
        advanceIdle(3 * c.pauseMs, c.stepMs);
        ASSERT_FALSE(sentAt.isEmpty());
        for (const qint64 at : sentAt)
            EXPECT_LT(at % c.pauseMs, c.stepMs) << "sent " << at << " ms after the first refusal";
        EXPECT_EQ(sentAt.last(), 3 * c.pauseMs) << "it asks again once a pause ends";

        server.clearFaults();
        advanceIdle(c.pauseMs + 30'000, c.stepMs);
        EXPECT_TRUE(server.account().item(uid)) << "nothing queued is lost";
        engine.disconnect();
    }
}

TEST_F(OnlineStateTest, TheSocketSetsThePollPeriodAndItsNudgesPull) {
    bind();
    // One tombstone request per completed pull.
    const int pages = countOf(QStringLiteral("GET /tombstones"));
    // Connected: a poll every 45 s.
    advanceIdle(44'000);
    EXPECT_EQ(countOf(QStringLiteral("GET /tombstones")), pages);
    advanceIdle(1'000);
    EXPECT_EQ(countOf(QStringLiteral("GET /tombstones")), pages + 1);

    // A nudge pulls 250 ms later.
    server.nudge();
    ASSERT_TRUE(waitUntil([&] { return time.nextDueMs() == time.nowMs() + 250; }, 10'000));
    advanceIdle(250, 250);
    EXPECT_EQ(countOf(QStringLiteral("GET /tombstones")), pages + 2);

    // Dropped: every 8 s until it is back.
    server.setSocketMode(fake::FakeAccountServer::SocketMode::refuse);
    server.dropSockets();
    ASSERT_TRUE(waitUntil([&] { return !engine.socketConnected(); }, 10'000));
    const int dropped = countOf(QStringLiteral("GET /tombstones"));
    advanceIdle(8'000);
    EXPECT_EQ(countOf(QStringLiteral("GET /tombstones")), dropped + 1);
    advanceIdle(8'000);
    EXPECT_EQ(countOf(QStringLiteral("GET /tombstones")), dropped + 2);

    // Back: a pull at once.
    server.setSocketMode(fake::FakeAccountServer::SocketMode::accept);
    const int back = countOf(QStringLiteral("GET /tombstones"));
    advanceIdle(30'000);
    ASSERT_TRUE(waitUntil([&] { return engine.socketConnected(); }, 10'000));
    waitIdle();
    EXPECT_GT(countOf(QStringLiteral("GET /tombstones")), back);
}

TEST_F(OnlineStateTest, DisconnectStopsTimersAndSocketAndANewBindingStartsThemAgain) {
    bind();
    engine.disconnect();
    EXPECT_FALSE(engine.syncEnabled());
    EXPECT_EQ(engine.syncUrl(), server.baseUrl()) << "the address stays for the screens";
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }, 10'000));
    const int before = server.requestCount();
    advanceIdle(120'000, 10'000);
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_EQ(engine.state(), sync::SyncState::synced());

    fake::FakeAccountServer other{{.basePath = QStringLiteral("/v2"), .clock = &time}};
    sync::SyncBinding next = binding();
    next.baseUrl = other.baseUrl();
    bind(next);
    EXPECT_GT(other.requestsMatching(QStringLiteral("GET /sync/socket")).size(), 0);
    EXPECT_GT(other.requestsMatching(QStringLiteral("GET /tesras")).size(), 0);
    EXPECT_EQ(server.requestCount(), before);
}

// A master key of another length could seal nothing: such a binding is refused, and the one held stays.
TEST_F(OnlineStateTest, AMasterKeyThatIsNot32BytesLongIsRefused) {
    const auto withKeyOf = [this](qsizetype size) {
        sync::SyncBinding wrong = binding();
        wrong.masterKey = crypto::SecretBytes(QByteArray(size, 'w'));
        wrong.accessToken = QStringLiteral("other-token");
        return wrong;
    };
    for (const qsizetype size : {0, 16, 31, 33, 64}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(engine.bind(withKeyOf(size), true), std::invalid_argument);
        EXPECT_THROW(await(engine.restore(withKeyOf(size))), std::invalid_argument);
        EXPECT_FALSE(engine.syncEnabled());
        EXPECT_FALSE(engine.syncUrl());
    }
    advanceIdle(60'000, 10'000);
    EXPECT_EQ(server.requestCount(), 0);

    bind();
    EXPECT_THROW(engine.bind(withKeyOf(16), false), std::invalid_argument);
    ASSERT_TRUE(engine.masterKey());
    EXPECT_EQ(*engine.masterKey(), kVaultKey);
    const int before = countOf(QStringLiteral("GET /tesras"));
    await(engine.syncNow());
    EXPECT_GT(countOf(QStringLiteral("GET /tesras")), before) << "the account bound before still syncs";
}

TEST_F(OnlineStateTest, TheFirstPullShowsBusyAndLaterOnesDoNot) {
    for (int i = 0; i < 3; ++i)
        server.account().putItem(sealedEnvelope(textItem(QStringLiteral("i%1").arg(i), 100 + i, QStringLiteral("x"))));
    server.addFault(QStringLiteral("GET /tesras"), Fault{.kind = FaultKind::held});
    EXPECT_FALSE(engine.lastSyncedAt());
    engine.bind(binding(), true);
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("GET /tesras")) == 1; }, 10'000));
    EXPECT_TRUE(engine.busy());
    server.releaseHeld();
    waitSettled();
    EXPECT_FALSE(engine.busy());
    EXPECT_EQ(engine.lastSyncedAt(), QDateTime::fromSecsSinceEpoch(now()));
    const int pages = countOf(QStringLiteral("GET /tesras"));
    server.addFault(QStringLiteral("GET /tesras"), Fault{.kind = FaultKind::held});
    Pending<Done> later(finished(engine.pullRemote()));
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("GET /tesras")) == pages + 1; }, 10'000));
    EXPECT_FALSE(engine.busy());
    server.releaseHeld();
    ASSERT_TRUE(later.wait());
}

TEST_F(OnlineStateTest, TheAccountSummaryComesAfterEveryCompletedPull) {
    server.account().putItem(sealedEnvelope(textItem(QStringLiteral("k"), 100, QStringLiteral("kept"), true)));
    server.account().putItem(sealedEnvelope(textItem(QStringLiteral("h"), 101, QStringLiteral("history"))));
    bind();
    EXPECT_EQ(engine.accountInfo(), (sync::AccountInfo{.storageUsed = 11, .vaultCount = 1, .historyCount = 1}));
    server.addFault(QStringLiteral("GET /account"), Fault{.kind = FaultKind::malformedBody});
    server.account().putItem(sealedEnvelope(textItem(QStringLiteral("h2"), 102, QStringLiteral("more"))));
    await(engine.pullRemote());
    EXPECT_EQ(engine.accountInfo()->historyCount, 1) << "a malformed summary keeps the last one";
}

} // namespace

namespace {

TEST_F(OnlineStateTest, ARevokedSessionOnAPageStopsAllTrafficUntilANewBinding) {
    bind();
    server.account().revokeToken(QString::fromLatin1(fake::FakeAccountServer::kToken));
    await(engine.pullRemote());
    EXPECT_TRUE(engine.signedOut());
    EXPECT_TRUE(logText().contains(QStringLiteral(R"(pull /tesras -> 401 {"error":"session_revoked"})")));
    EXPECT_FALSE(logText().contains(QString::fromLatin1(fake::FakeAccountServer::kToken)));

    // Ten minutes of captures, kicks, polls and retries: nothing goes out.
    const int before = server.requestCount();
    for (int i = 0; i < 10; ++i) {
        queuePush(textItem(QStringLiteral("meanwhile-%1").arg(i), now(), QStringLiteral("captured")));
        engine.kick();
        advanceIdle(60'000, 5'000);
    }
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_FALSE(engine.apiUrl(QStringLiteral("/blob/k"))) << "downloads and claims stop too";
    EXPECT_EQ(engine.state().kind, sync::SyncKind::pending) << "the outbox stays";

    // Signing in again (the same account) sends what was captured meanwhile.
    server.account().acceptToken(QStringLiteral("new-token"));
    sync::SyncBinding again = binding();
    again.accessToken = QStringLiteral("new-token");
    engine.bind(again, false);
    ASSERT_TRUE(waitUntil([&] { return db.pendingCount() == 0 && engine.idle(); }, 10'000));
    EXPECT_FALSE(engine.signedOut());
    EXPECT_EQ(server.account().itemUids().size(), 10);
}

} // namespace
