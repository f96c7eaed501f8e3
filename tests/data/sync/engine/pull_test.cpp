#include "engine_fixture.h"

#include "data/sqlite/database.h"
#include "data/store/sync_records.h"
#include "data/store/tags/tag_edits.h"
#include "data/sync/engine/version_order.h"
#include "data/sync/pull/pull_walk.h"

#include <utility>

using namespace tesra;
using namespace tesra::test;
using fake::Fault;
using fake::FaultKind;

namespace {

// On a store file: pulled pages are written by the engine's second writer, as in the program.
class PullTest : public EngineFixtureOn<StoreOn::file> {
protected:
    void put(const models::Tesra& item) { server.account().putItem(sealedEnvelope(item)); }
    QString pageQuery(const fake::FakeAccountServer::Recorded& page) const {
        return page.query.toString(QUrl::FullyDecoded);
    }
};

TEST_F(PullTest, AFirstPullWalksTheKeptItemsThenEverythingAndSavesTheCursors) {
    for (int i = 0; i < 150; ++i)
        put(textItem(QStringLiteral("i%1").arg(i, 3, 10, QChar(u'0')), 1'000 + i, QStringLiteral("item %1").arg(i),
                     i % 3 == 0));
    bind();
    const auto pages = server.requestsMatching(QStringLiteral("GET /tesras"));
    ASSERT_GE(pages.size(), 2);
    EXPECT_EQ(pageQuery(pages[0]), u"since=0&limit=100&order=desc&promoted=1");
    EXPECT_EQ(pageQuery(pages[1]), u"since=0&limit=200&order=desc") << "kept items fit one page; then all";
    EXPECT_EQ(db.allRows().size(), 150);
    EXPECT_EQ(engine.cursors().item, 1'148);
    EXPECT_EQ(engine.cursors().lastPullAt, now());
    EXPECT_EQ(readFile(dir.file(QStringLiteral("cursor.txt"))), QStringLiteral("1148,0,%1,0,%1").arg(now()).toUtf8());
    EXPECT_GE(host.windowRefreshes, 1);
    EXPECT_GE(host.prefetches, 1);
    // Pulled rows queue nothing and start without their blob on this device.
    EXPECT_EQ(db.pendingCount(), 0);
}

TEST_F(PullTest, ThePulledItemWinsOnlyWhenNewerAndNeverOverAQueuedDelete) {
    struct Case {
        const char* name;
        std::optional<qint64> local; // updated_at of the local copy
        bool queuedDelete;
        bool written;
    };
    const QList<Case> cases{{"new here", std::nullopt, false, true},
                            {"newer", 40, false, true},
                            {"older", 60, false, false},
                            {"deleted here", std::nullopt, true, false}};
    const auto uidOf = [](const Case& c) { return QString::fromLatin1(c.name).replace(u' ', u'-'); };
    bind();
    server.addFault(QStringLiteral("DELETE /tesra/.*"), Fault{.kind = FaultKind::hang}, -1);
    for (const Case& c : cases) {
        if (c.local) db.upsert(textItem(uidOf(c), *c.local, QStringLiteral("local")));
        if (c.queuedDelete) db.deleteAndQueue(uidOf(c), 45, true);
        put(textItem(uidOf(c), 50, QStringLiteral("pulled")));
    }
    await(engine.pullRemote());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored = db.getByUid(uidOf(c));
        EXPECT_EQ(stored && stored->content == u"pulled", c.written);
    }
}

// Two devices that changed one item within the same second hold two versions under one time. Every device must
// end with the same one whichever it held and whichever the server kept: the version that outranks the other
// stands, and a device holding it sends it out again, a second later, so that the server and the others take it.
TEST_F(PullTest, OfTwoVersionsOfTheSameSecondTheOneThatOutranksStandsEverywhere) {
    models::Tesra high = textItem(QStringLiteral("tie"), 50, QStringLiteral("one version"));
    models::Tesra low = textItem(QStringLiteral("tie"), 50, QStringLiteral("another version"));
    if (sync::outranks(low, high)) std::swap(high, low);
    ASSERT_TRUE(sync::outranks(high, low));
    struct Case {
        const char* name;
        const models::Tesra& here;
        const models::Tesra& pulled;
        const models::Tesra& stands;
        qint64 updatedAt; // of the copy here afterwards
        bool sentAgain;
    };
    bind();
    for (const Case& c : {Case{"the pulled version outranks", low, high, high, 50, false},
                          Case{"the version here outranks", high, low, high, 51, true},
                          Case{"the same version", high, high, high, 50, false}}) {
        SCOPED_TRACE(c.name);
        db.upsert(c.here);
        put(c.pulled);
        await(engine.pullRemote());
        waitIdle();
        const auto stored = db.getByUid(QStringLiteral("tie"));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->content, c.stands.content);
        EXPECT_EQ(stored->updatedAt, c.updatedAt);
        EXPECT_EQ(db.pendingCount(), 0);
        const auto onServer = openedItem(*server.account().item(QStringLiteral("tie")));
        EXPECT_EQ(onServer->content, c.sentAgain ? c.stands.content : c.pulled.content);
        EXPECT_EQ(onServer->updatedAt, c.sentAgain ? 51 : 50);
        db.deleteItem(QStringLiteral("tie"));
        server.account().deleteItem(QStringLiteral("tie"), 0);
    }
}

// A page is written in slices, the loop running between them: an edit made here meanwhile is newer than the
// pulled copy of its item and must not be overwritten by it, whether that copy was looked at before the edit or not.
TEST_F(PullTest, AnEditMadeHereWhileAPageIsWrittenKeepsItsItem) {
    const QString text(2'000, u'p');
    for (int i = 0; i < 300; ++i)
        put(textItem(QStringLiteral("e%1").arg(i, 3, 10, QChar(u'0')), 4'000 + i, text));
    // The oldest item of the first page of all items, written in its last slice; the edit comes once the
    // next page is asked for, ahead, while this one is written.
    const QString edited = QStringLiteral("e100");
    bool made = false;
    QObject::connect(&server, &fake::FakeAccountServer::requestRecorded, &server, [&] {
        if (made || countOf(QStringLiteral("GET /tesras")) < 3) return;
        made = true;
        queuePush(textItem(edited, 9'000, QStringLiteral("edited here")));
    });
    bind();
    ASSERT_TRUE(made);
    ASSERT_EQ(db.allRows().size(), 300);
    EXPECT_TRUE(db.getByUid(edited)->content == u"edited here");
    await(engine.flushPending());
    EXPECT_TRUE(openedItem(*server.account().item(edited))->content == u"edited here");
}

// Pages are written on a connection of their own, on a worker: while one waits for the store (here another
// writer holds it), the event loop runs on, and the page lands whole once the store is free.
TEST_F(PullTest, APageWaitingForTheStoreNeverHoldsTheEventLoop) {
    for (int i = 0; i < 150; ++i)
        put(textItem(QStringLiteral("w%1").arg(i, 3, 10, QChar(u'0')), 2'000 + i, QStringLiteral("item %1").arg(i),
                     true));
    sql::Database other = sql::Database::open(dir.file(QStringLiteral("tesras.db")));
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(0);
    engine.bind(binding(), true);
    // The next page is asked for as the first is handed to the writer; then the loop keeps turning.
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("GET /tesras")) >= 2; }, 10'000));
    const int handedOver = turns;
    ASSERT_TRUE(waitUntil([&] { return turns >= handedOver + 20; }, 10'000));
    EXPECT_FALSE(engine.idle());
    EXPECT_TRUE(db.allRows().isEmpty());
    other.exec(QStringLiteral("ROLLBACK"));
    waitSettled();
    EXPECT_EQ(db.allRows().size(), 150);
    EXPECT_EQ(engine.cursors().item, 2'148);
}

// After a sign-in every item here is queued for push, those just pulled too, each at its own time.
TEST_F(PullTest, ASignInQueuesEveryItemAfterTheFirstPull) {
    db.upsert(textItem(QStringLiteral("here"), 100, QStringLiteral("made here")));
    db.recordRejection(QStringLiteral("here"), store::kOpPush, 409, 100);
    put(textItem(QStringLiteral("there"), 200, QStringLiteral("pulled")));
    server.addFault(QStringLiteral("PUT /tesra/.*"), Fault{.kind = FaultKind::hang}, -1);
    engine.bind(binding(), false);
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("PUT /tesra/.*")) >= 1; }, 10'000));
    QStringList queued;
    for (const store::PendingOp& op : db.pendingOps()) {
        EXPECT_EQ(op.op, store::kOpPush);
        EXPECT_EQ(op.queuedAt, db.updatedAtOf(op.uid).value_or(-1));
        queued << op.uid;
    }
    queued.sort();
    EXPECT_EQ(queued, (QStringList{QStringLiteral("here"), QStringLiteral("there")}));
    EXPECT_FALSE(db.rejectionFor(QStringLiteral("here")));
}

TEST_F(PullTest, ATagTheUserRemovedHereStaysRemoved) {
    bind();
    db.upsert(textItem(QStringLiteral("t"), 10, QStringLiteral("x")));
    store::TagEdits(db).setSuppressedTags(QStringLiteral("t"), {QStringLiteral("work")});
    models::Tesra pulled = textItem(QStringLiteral("t"), 20, QStringLiteral("y"));
    pulled.tags = {QStringLiteral("Work"), QStringLiteral("home")};
    put(pulled);
    await(engine.pullRemote());
    EXPECT_EQ(db.getByUid(QStringLiteral("t"))->tags, QStringList{QStringLiteral("home")});
}

TEST_F(PullTest, APulledItemClearsItsPushRejection) {
    bind();
    db.upsert(textItem(QStringLiteral("r"), 10, QStringLiteral("x")));
    db.recordRejection(QStringLiteral("r"), store::kOpPush, 409, 10);
    put(textItem(QStringLiteral("r"), 20, QStringLiteral("y")));
    await(engine.pullRemote());
    EXPECT_FALSE(db.rejectionFor(QStringLiteral("r")));
}

TEST_F(PullTest, TombstonesDeleteItemsTheirBlobsAndTheirQueuedWork) {
    bind();
    models::Tesra photo = textItem(QStringLiteral("p"), 10, QString());
    photo.kind = models::Kind::photo;
    photo.blobKey = QStringLiteral("pk");
    ASSERT_TRUE(blobs.write(QStringLiteral("pk"), "bytes"));
    server.addFault(QStringLiteral("PUT /tesra/.*|POST /blob"), Fault{.kind = FaultKind::hang}, -1);
    queuePush(photo);
    db.recordRejection(QStringLiteral("gone"), store::kOpDelete, 409, 5);
    server.account().deleteItem(QStringLiteral("p"), 500);
    server.account().deleteItem(QStringLiteral("gone"), 700);
    await(engine.pullRemote());
    EXPECT_FALSE(db.getByUid(QStringLiteral("p")));
    EXPECT_FALSE(blobs.pathIfExists(photo.blobKey));
    EXPECT_EQ(db.pendingCount(), 0);
    EXPECT_EQ(db.rejectionCount(), 0);
    EXPECT_EQ(host.deleted, QStringList{QStringLiteral("p")});
    EXPECT_EQ(engine.cursors().tombstone, 699);

    server.account().deleteItem(QStringLiteral("older"), 650);
    await(engine.pullRemote());
    EXPECT_EQ(engine.cursors().tombstone, 699);
}

TEST_F(PullTest, ATombstoneOlderThanTheItemsLastChangeHereLeavesItAndItsQueuedPush) {
    bind();
    // Deleted here, the delete sent, then restored (which can only take back a delete still queued): the
    // account's tombstone is older than the restored copy, whose queued push brings the item back there.
    db.upsert(textItem(QStringLiteral("r"), 10, QStringLiteral("kept")));
    db.deleteAndQueue(QStringLiteral("r"), 100, true);
    await(engine.flushPending());
    ASSERT_EQ(countOf(QStringLiteral("DELETE /tesra/r")), 1);
    queuePush(textItem(QStringLiteral("r"), 200, QStringLiteral("kept")));
    // A change as old as the deletion yields to it, queued push and all.
    queuePush(textItem(QStringLiteral("tie"), 300, QStringLiteral("gone")));
    server.account().deleteItem(QStringLiteral("tie"), 300);

    await(engine.pullRemote());
    ASSERT_TRUE(db.getByUid(QStringLiteral("r")));
    EXPECT_FALSE(db.getByUid(QStringLiteral("tie")));
    EXPECT_EQ(host.deleted, QStringList{QStringLiteral("tie")});
    EXPECT_EQ(engine.cursors().tombstone, 299);
    await(engine.flushPending());
    EXPECT_EQ(db.pendingCount(), 0);
    EXPECT_TRUE(server.account().item(QStringLiteral("r")));
    EXPECT_FALSE(server.account().item(QStringLiteral("tie")));
}

// A refused list of deletions is logged and answered as a refused page is: a 401 refreshes the token once and asks
// again, so the deletions come in the same pass; a revoked session signs out; any other refusal leaves them, and
// the tombstone cursor, for a later pass. It used to be dropped without a line in the log.
TEST_F(PullTest, ARefusedListOfDeletionsIsLoggedAndAnsweredAsARefusedPageIs) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool deletedInThePass;
        bool signedOut;
    };
    // No socket, so no pull but the ones this test starts.
    server.setSocketMode(fake::FakeAccountServer::SocketMode::refuse);
    int round = 0;
    for (const Case& c : {Case{"the token expired", 401, R"({"error":"token_expired"})", true, false},
                          Case{"the server failed", 500, "upstream", false, false},
                          Case{"the session was revoked", 401, R"({"error":"session_revoked"})", false, true}}) {
        SCOPED_TRACE(c.name);
        const QString fresh = QStringLiteral("fresh-%1").arg(++round);
        server.account().acceptToken(fresh);
        refresher.next = {.accessToken = fresh, .refreshToken = QStringLiteral("r2"), .expiresAt = now() + 3'600};
        sync::SyncBinding hosted = binding();
        hosted.refreshable = true;
        hosted.refreshToken = QStringLiteral("r1");
        hosted.accessExpiresAt = now() + 3'600;
        engine.bind(hosted, true);
        waitIdle();

        const QString uid = QStringLiteral("deleted-%1").arg(round);
        db.upsert(textItem(uid, 10, QStringLiteral("deleted elsewhere")));
        server.account().deleteItem(uid, 500);
        server.addFault(QStringLiteral("GET /tombstones"), Fault{.status = c.status, .body = c.body});
        const int refreshes = refresher.calls;
        const qsizetype logged = logText().size();
        await(engine.pullRemote());
        EXPECT_TRUE(logText().mid(logged).contains(QStringLiteral("pull /tombstones -> %1 ").arg(c.status)));
        EXPECT_EQ(db.getByUid(uid).has_value(), !c.deletedInThePass);
        EXPECT_EQ(refresher.calls - refreshes, c.deletedInThePass ? 1 : 0);
        EXPECT_EQ(engine.signedOut(), c.signedOut);
        if (c.deletedInThePass) {
            EXPECT_EQ(server.requestsMatching(QStringLiteral("GET /tombstones")).last().headers.value("authorization"),
                      "Bearer " + fresh.toUtf8());
        }
        if (!c.deletedInThePass && !c.signedOut) {
            await(engine.pullRemote());
            EXPECT_FALSE(db.getByUid(uid)) << "the next pass brings them";
        }
        engine.disconnect();
    }
}

TEST_F(PullTest, ARefusedPageEndsThePassAndTheNextPassResumesTheWalk) {
    for (int i = 0; i < 250; ++i)
        put(textItem(QStringLiteral("w%1").arg(i, 3, 10, QChar(u'0')), 2'000 + i, QStringLiteral("x")));
    // The kept-items page and the first page of all items land; the next is refused.
    server.addFault(QStringLiteral("GET /tesras"), Fault{.status = 502, .body = "upstream"}, 1, 2);
    // No socket, so no pull but the ones this test starts.
    server.setSocketMode(fake::FakeAccountServer::SocketMode::refuse);
    engine.bind(binding(), true);
    waitIdle();
    EXPECT_TRUE(logText().contains(QStringLiteral("pull /tesras -> 502 upstream")));
    EXPECT_EQ(db.allRows().size(), 200);
    await(engine.pullRemote());
    const auto pages = server.requestsMatching(QStringLiteral("GET /tesras"));
    ASSERT_EQ(pages.size(), 4);
    EXPECT_TRUE(pages[2].query.hasQueryItem(QStringLiteral("cursor")));
    EXPECT_EQ(pageQuery(pages[3]), pageQuery(pages[2])) << "the same page again";
    EXPECT_EQ(db.allRows().size(), 250);
}

// The next page is asked for ahead, as the walk would ask for it after a quick page. A page that then takes long
// to land here keeps the walk's page size: the page asked for ahead is not the one wanted, and is neither used
// nor waited for, even when its answer never comes before the walk ends.
TEST_F(PullTest, APageAskedForAheadThatTheWalkNoLongerWantsIsDroppedForTheOneItWants) {
    for (int i = 0; i < 350; ++i)
        put(textItem(QStringLiteral("a%1").arg(i, 3, 10, QChar(u'0')), 3'000 + i, QStringLiteral("x")));
    // The pages: kept items (none), the first 200 of all, then the one asked for ahead, whose answer waits.
    server.addFault(QStringLiteral("GET /tesras"), Fault{.kind = FaultKind::held}, 1, 2);
    // The first page written takes four seconds to land, counted from its request.
    bool slowed = false;
    host.onItemsChanged = [&] {
        if (std::exchange(slowed, true)) return;
        time.setNowMs(time.nowMs() + 4'000);
    };
    bind();
    const auto pages = server.requestsMatching(QStringLiteral("GET /tesras"));
    ASSERT_EQ(pages.size(), 4);
    EXPECT_EQ(pageQuery(pages[1]), u"since=0&limit=200&order=desc") << "asked for ahead and used";
    const QString cursor = pages[2].queryValue(QStringLiteral("cursor"));
    ASSERT_FALSE(cursor.isEmpty());
    EXPECT_EQ(pages[2].queryValue(QStringLiteral("limit")), u"400") << "asked for ahead, as after a quick page";
    EXPECT_EQ(pageQuery(pages[3]), QStringLiteral("since=0&limit=200&order=desc&cursor=") + cursor);
    EXPECT_EQ(db.allRows().size(), 350);
    EXPECT_EQ(engine.cursors().item, 3'348);

    // Its answer, come at last, changes nothing.
    const int windowRefreshes = host.windowRefreshes;
    server.releaseHeld();
    QTest::qWait(50);
    EXPECT_EQ(countOf(QStringLiteral("GET /tesras")), 4);
    EXPECT_EQ(host.windowRefreshes, windowRefreshes);
    EXPECT_EQ(db.allRows().size(), 350);
}

// A server that hands back the cursor it was given would be asked for the same page without end, the pass
// never ending.
TEST_F(PullTest, ACursorTheServerDoesNotAdvanceEndsTheWalk) {
    for (int i = 0; i < 250; ++i)
        put(textItem(QStringLiteral("s%1").arg(i, 3, 10, QChar(u'0')), 1'000 + i, QStringLiteral("item %1").arg(i)));
    server.addFault(QStringLiteral("GET /tesras"), Fault{.kind = FaultKind::staleCursor}, -1);
    bind();
    waitIdle();
    // The first pull: the kept items' page, the first page of all items, and the page whose cursor came back
    // unchanged; the pull the socket's connection starts walks back from that cursor the same way.
    EXPECT_LE(countOf(QStringLiteral("GET /tesras")), 6);
    EXPECT_EQ(engine.cursors().item, 1'248);
}

// A cursor the server no longer takes (it was replaced meanwhile) would be refused on every pass.
TEST_F(PullTest, ACursorTheServerRefusesStartsTheWalkOverFromItsSince) {
    for (int i = 0; i < 300; ++i)
        put(textItem(QStringLiteral("b%1").arg(i, 3, 10, QChar(u'0')), 1'000 + i, QStringLiteral("item %1").arg(i)));
    // The page after the first of all items fails once; the walk keeps its cursor for the next pass.
    server.addFault(QStringLiteral("GET /tesras"), Fault{.status = 503}, 1, 2);
    engine.bind(binding(), true);
    waitIdle();
    ASSERT_EQ(engine.cursors().lastPullAt, 0);
    server.account().expireCursors();
    advanceIdle(5'000);
    EXPECT_GT(engine.cursors().lastPullAt, 0);
    EXPECT_EQ(db.allRows().size(), 300);
    EXPECT_TRUE(logText().contains(QStringLiteral(R"(pull /tesras -> 400 {"error":"bad_cursor"})")));
}

// An envelope that does not open (not sealed with this vault's key) tells nothing of the account's items, and one
// stamped by a clock far ahead would move the cursor past every item the other devices write until their clocks
// get there.
TEST_F(PullTest, TheCursorMovesOnlyByItemsThatOpenedAndNeverFarPastThisClock) {
    bind();
    const qint64 start = now();
    put(textItem(QStringLiteral("here"), start - 5, QStringLiteral("ours")));
    server.account().putItem(
        sealedEnvelope(textItem(QStringLiteral("foreign"), start + 200, QStringLiteral("another vault's")),
                       crypto::SecretBytes(QByteArray(32, 'z'))));
    await(engine.pullRemote());
    EXPECT_EQ(engine.cursors().item, start - 6);

    put(textItem(QStringLiteral("ahead"), start + 365 * 86'400, QStringLiteral("from a clock a year ahead")));
    await(engine.pullRemote());
    EXPECT_TRUE(db.getByUid(QStringLiteral("ahead")));
    EXPECT_LE(engine.cursors().item, start + sync::SyncEngine::kClockSkewSecs);
    // Another device's items, stamped on time and so behind the cursor, come with the nudge the server sends for
    // each: its pass looks behind the cursor.
    for (int i = 0; i < 3; ++i) {
        for (int step = 0; step < 4; ++step) {
            time.advance(15'000);
            ASSERT_TRUE(waitUntil([&] { return engine.idle() && engine.socketSettled(); }, 10'000));
        }
        const QString uid = QStringLiteral("later-%1").arg(i);
        put(textItem(uid, now(), QStringLiteral("written later")));
        server.nudge();
        ASSERT_TRUE(waitUntil([&] { return server.nudgesUnread() == 0; }, 10'000)) << "the socket heard it";
        advanceIdle(1'000, 250);
        EXPECT_TRUE(db.getByUid(uid)) << i;
    }
}

TEST_F(PullTest, ATimedOutPageComesAgainAQuarterAsLargeInTheSameWalk) {
    for (int i = 0; i < 300; ++i)
        put(textItem(QStringLiteral("x%1").arg(i, 3, 10, QChar(u'0')), 5'000 + i, QStringLiteral("x")));
    bind();
    for (int i = 0; i < 300; ++i)
        put(textItem(QStringLiteral("y%1").arg(i, 3, 10, QChar(u'0')), 9'000 + i, QStringLiteral("y")));
    // The first page of the next walk hangs until its 30 s deadline.
    server.addFault(QStringLiteral("GET /tesras"), Fault{.kind = FaultKind::hang}, 1);
    const auto pagesBefore = server.requestsMatching(QStringLiteral("GET /tesras")).size();
    Pending<Done> pass(finished(engine.pullRemote()));
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("GET /tesras")) == pagesBefore + 1; }, 10'000));
    time.advance(30'000);
    ASSERT_TRUE(pass.wait());
    await(engine.pullRemote());
    const auto pages = server.requestsMatching(QStringLiteral("GET /tesras"));
    const auto timedOut = pages[pagesBefore];
    const auto again = pages[pagesBefore + 1];
    EXPECT_EQ(timedOut.queryValue(QStringLiteral("limit")), u"100");
    EXPECT_EQ(again.queryValue(QStringLiteral("limit")), u"25");
    EXPECT_EQ(again.queryValue(QStringLiteral("since")), timedOut.queryValue(QStringLiteral("since")));
    EXPECT_FALSE(again.query.hasQueryItem(QStringLiteral("cursor")));
    EXPECT_EQ(db.allRows().size(), 600);
}

TEST_F(PullTest, EnvelopesThatDoNotOpenAreCountedAndUnsafeKeysRefused) {
    const crypto::SecretBytes otherKey(QByteArray(32, 'o'));
    put(textItem(QStringLiteral("good"), 10, QStringLiteral("secret text")));
    server.account().putItem(sealedEnvelope(textItem(QStringLiteral("foreign"), 11, QStringLiteral("x")), otherKey));
    models::Tesra evil = textItem(QStringLiteral("evil"), 12, QStringLiteral("x"));
    evil.kind = models::Kind::photo;
    evil.blobKey = QStringLiteral("../outside");
    put(evil);
    models::Tesra photo = textItem(QStringLiteral("photo"), 13, QString());
    photo.kind = models::Kind::photo;
    photo.blobKey = QStringLiteral("learned-key");
    put(photo);
    bind();
    EXPECT_TRUE(db.getByUid(QStringLiteral("good")));
    EXPECT_FALSE(db.getByUid(QStringLiteral("foreign")));
    EXPECT_FALSE(db.getByUid(QStringLiteral("evil")));
    EXPECT_TRUE(logText().contains(QStringLiteral("pull: 1 of 4 items could not be opened")));
    EXPECT_TRUE(logText().contains(QStringLiteral("pull: 1 items with an unusable blob key were skipped")));
    EXPECT_FALSE(logText().contains(QStringLiteral("secret text")));
    // A key the server holds is saved with the pass: after a restart an edit of the photo is not blocked.
    EXPECT_TRUE(readFile(dir.file(QStringLiteral("uploaded.json"))).contains("learned-key"));
    EXPECT_FALSE(readFile(dir.file(QStringLiteral("uploaded.json"))).contains("outside"));
}

// A server whose item pages bring nothing while each hands out a cursor never seen before would be asked for pages
// without end, as fast as it answers. The walk stops after a few such pages, the pass fails as for a refused page
// and the retries back off; once the server behaves, the next item arrives.
TEST_F(PullTest, PagesThatBringNothingButNewCursorsEndThePassAndBackOff) {
    bind();
    server.addFault(QStringLiteral("GET /tesras"), Fault{.kind = FaultKind::freshCursor}, -1);
    put(textItem(QStringLiteral("next"), now(), QStringLiteral("the next item")));
    server.clearRequests();
    Pending<Done> pass(finished(engine.pullRemote()));
    ASSERT_TRUE(pass.wait()) << "the walk never ended";
    EXPECT_EQ(countOf(QStringLiteral("GET /tesras")), sync::PullWalk::kMaxIdlePages + 1);
    EXPECT_TRUE(logText().contains(QStringLiteral("pages in a row brought nothing new")));
    EXPECT_FALSE(db.getByUid(QStringLiteral("next")));

    // A minute of retries (after 3, 6, 12 and 24 s) and polls: a few walks, each as short.
    server.clearRequests();
    advanceIdle(60'000);
    EXPECT_LE(countOf(QStringLiteral("GET /tesras")), 8 * (sync::PullWalk::kMaxIdlePages + 1));
    server.clearFaults();
    advanceIdle(60'000);
    EXPECT_TRUE(db.getByUid(QStringLiteral("next")));
}

// The account nudges every device of a change as it makes it, and the socket pulls a quarter of a second after the
// last nudge it heard. A pass that runs in between (a poll's, or one that was under way) brings the change first; the
// nudge's own pass then finds it here already, and must take it for the nudge's cause, not walk further back and then
// the whole account looking for something older than the walks reach. One desktop deleting an item every 15 s cost
// the other several walks of the whole account an hour that way.
TEST_F(PullTest, ANudgeWhoseChangeAPassBroughtBeforeItsPullWalksNoFurther) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    put(textItem(QStringLiteral("to delete"), now() - 60, QStringLiteral("deleted elsewhere")));
    bind();
    ASSERT_TRUE(db.getByUid(QStringLiteral("to delete")));
    for (const Case& c :
         {Case{"a deletion", [&] { server.account().deleteItem(QStringLiteral("to delete"), now()); }},
          Case{"an item", [&] { put(textItem(QStringLiteral("new"), now(), QStringLiteral("pushed elsewhere"))); }}}) {
        SCOPED_TRACE(c.name);
        // Minutes pass (a walk of the whole account would be due), the socket answering every ping.
        for (int step = 0; step < 80; ++step) {
            time.advance(15'000);
            ASSERT_TRUE(waitUntil([&] { return engine.idle() && engine.socketSettled(); }, 10'000));
        }
        server.clearRequests();
        const qint64 reach = engine.cursors().item - sync::SyncEngine::kPullOverlapSecs;
        c.change();
        server.nudge();
        ASSERT_TRUE(waitUntil([&] { return server.nudgesUnread() == 0; }, 10'000)) << "the socket heard it";
        Pending<Done> between(finished(engine.pullRemote()));
        ASSERT_TRUE(between.wait());
        ASSERT_EQ(countOf(QStringLiteral("GET /tombstones")), 1);
        advanceIdle(1'000, 250);
        EXPECT_EQ(countOf(QStringLiteral("GET /tombstones")), 2) << "the nudge pulls all the same";
        for (const auto& page : server.requestsMatching(QStringLiteral("GET /tesras")))
            EXPECT_GE(page.queryValue(QStringLiteral("since")).toLongLong(), reach)
                << "walked from " << page.queryValue(QStringLiteral("since")).toStdString();
    }
    EXPECT_FALSE(db.getByUid(QStringLiteral("to delete")));
    EXPECT_TRUE(db.getByUid(QStringLiteral("new")));
}

// A delete made here is stamped after every version of its item seen here, yet the account may hold a version
// changed elsewhere later still (by a clock ahead of this one), which it keeps. That version must come here, also
// when a walk brought it while the delete waited (and dropped it: a queued delete wins here) and the cursor has long
// moved past its time since.
TEST_F(PullTest, ADeleteTheAccountDidNotCarryOutBringsItsNewerVersionHere) {
    bind();
    const qint64 start = now();
    db.upsert(textItem(QStringLiteral("x"), start - 100, QStringLiteral("here")));
    server.addFault(QStringLiteral("DELETE /tesra/x"), Fault{.status = 503}, -1);
    db.deleteAndQueue(QStringLiteral("x"), start, true);
    put(textItem(QStringLiteral("x"), start + 200, QStringLiteral("changed elsewhere, later")));
    await(engine.pullRemote());
    EXPECT_FALSE(db.getByUid(QStringLiteral("x"))) << "a queued delete wins here";
    advanceIdle(20 * 60'000, 60'000);
    put(textItem(QStringLiteral("later"), now(), QStringLiteral("later")));
    await(engine.pullRemote());
    ASSERT_GT(engine.cursors().item - sync::SyncEngine::kPullOverlapSecs, start + 200);

    server.clearFaults();
    await(engine.flushPending());
    ASSERT_EQ(db.pendingCount(), 0);
    EXPECT_TRUE(server.account().item(QStringLiteral("x"))) << "the account keeps the newer version";
    await(engine.pullRemote());
    const auto back = db.getByUid(QStringLiteral("x"));
    ASSERT_TRUE(back) << "the account's version never came here";
    EXPECT_EQ(back->content, u"changed elsewhere, later");
}

TEST(CursorLine, FieldsThatArePresentSetTheirCursor) {
    struct Case {
        const char* line;
        sync::SyncCursors want;
    };
    const sync::SyncCursors start{.item = 1, .tombstone = 2, .lastPullAt = 3, .ai = 4, .lastFullWalkAt = 5};
    for (const Case& c : {Case{"12,34", {.item = 12, .tombstone = 34, .lastPullAt = 3, .ai = 4, .lastFullWalkAt = 5}},
                          Case{"x,5,6,7", {.item = 0, .tombstone = 5, .lastPullAt = 6, .ai = 7, .lastFullWalkAt = 5}},
                          Case{"9,8,7,6,5", {.item = 9, .tombstone = 8, .lastPullAt = 7, .ai = 6, .lastFullWalkAt = 5}},
                          Case{"", {.item = 0, .tombstone = 2, .lastPullAt = 3, .ai = 4, .lastFullWalkAt = 5}}}) {
        SCOPED_TRACE(c.line);
        sync::SyncCursors cursors = start;
        cursors.readLine(QString::fromLatin1(c.line));
        EXPECT_EQ(cursors, c.want);
    }
    EXPECT_EQ(start.toLine(), u"1,2,3,4,5");
}

TEST_F(PullTest, ARestoredBindingResumesFromTheSavedCursors) {
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("cursor.txt")),
                          QByteArray::number(now() - 60) + ",0,1,0," + QByteArray::number(now() - 100)));
    put(textItem(QStringLiteral("old"), now() - 5'000, QStringLiteral("x")));
    put(textItem(QStringLiteral("recent"), now() - 30, QStringLiteral("y")));
    await(engine.restore(binding()));
    const auto pages = server.requestsMatching(QStringLiteral("GET /tesras"));
    ASSERT_FALSE(pages.isEmpty());
    // Ten minutes behind the cursor, not from the start: the last full walk is recent.
    EXPECT_EQ(pages[0].queryValue(QStringLiteral("since")), QString::number(now() - 60 - 600));
    EXPECT_TRUE(db.getByUid(QStringLiteral("recent")));
    EXPECT_FALSE(db.getByUid(QStringLiteral("old")));
    ASSERT_TRUE(waitUntil([&] { return engine.socketConnected(); }, 10'000));
}

TEST_F(PullTest, AFullWalkRunsOnceTheLastOneIsADayOld) {
    struct Case {
        qint64 lastFullWalkAgo;
        bool full;
    };
    for (const Case& c : {Case{86'399, false}, Case{86'400, true}}) {
        SCOPED_TRACE(c.lastFullWalkAgo);
        server.clearRequests();
        ASSERT_TRUE(writeFile(
            dir.file(QStringLiteral("cursor.txt")),
            QStringLiteral("%1,%1,%2,%1,%3").arg(now() - 60).arg(now() - 45).arg(now() - c.lastFullWalkAgo).toUtf8()));
        server.setSocketMode(fake::FakeAccountServer::SocketMode::refuse);
        await(engine.restore(binding()));
        const QString since = c.full ? QStringLiteral("0") : QString::number(now() - 60 - 600);
        for (const char* route : {"GET /tesras", "GET /tombstones", "GET /ai"}) {
            SCOPED_TRACE(route);
            const auto first = server.requestsMatching(QString::fromLatin1(route));
            ASSERT_FALSE(first.isEmpty());
            EXPECT_EQ(first[0].queryValue(QStringLiteral("since")), since);
        }
        EXPECT_EQ(engine.cursors().lastFullWalkAt, c.full ? now() : now() - c.lastFullWalkAgo);
        engine.disconnect();
    }
}

} // namespace
