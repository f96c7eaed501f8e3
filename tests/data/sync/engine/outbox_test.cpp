#include "engine_fixture.h"

#include "data/store/ai/ai_record_store.h"
#include "data/store/sync_records.h"

#include <QTest>

#include <cstdlib>
#include <functional>
#include <ostream>

using namespace tesra;
using namespace tesra::test;
using fake::Fault;
using fake::FaultKind;
using sync::SyncKind;
using sync::TesraSync;

namespace {

// The outbox on its own: the server leaves the pushing device out of its nudges, so no pull of this device's own
// changes runs between the requests these tests watch (such a pull ends a failure streak, and a tombstone it brings
// settles a delete still queued).
class OutboxTest : public EngineFixture {
protected:
    void SetUp() override {
        server.setNudgeMode(fake::FakeAccountServer::NudgeMode::othersOnly);
        bind();
    }
};

TEST_F(OutboxTest, APushSendsTheSealedEnvelopeInItsKeyOrder) {
    models::Tesra item = textItem(QStringLiteral("u/1?"), now(), QStringLiteral("top secret text"), true);
    item.tags = {QStringLiteral("work")};
    item.title = QStringLiteral("Title");
    queuePush(item);
    await(engine.flushPending());

    const auto puts = server.requestsMatching(QStringLiteral("PUT /tesra/.*"));
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].path, "/tesra/u%2F1%3F") << "the uid stays one path segment";
    EXPECT_EQ(puts[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(puts[0].headers.value("x-tesra-device"), "dev-a");
    EXPECT_EQ(puts[0].headers.value("x-tesra-app-version"), "1.2.3");
    const json::Object envelope = json::parse(puts[0].body).toObject();
    EXPECT_EQ(envelope.keys(),
              (QStringList{"v", "uid", "created_at", "updated_at", "byte_size", "promoted", "n", "ct"}));
    EXPECT_FALSE(puts[0].body.contains("top secret")) << "the content travels sealed";
    const auto opened = openedItem(envelope);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->content, item.content);
    EXPECT_EQ(opened->tags, item.tags);
    EXPECT_EQ(opened->title, item.title);
    EXPECT_EQ(db.pendingCount(), 0);
    EXPECT_EQ(engine.itemState(item.uid), TesraSync::synced);
}

TEST_F(OutboxTest, EachPushAnswerHasItsOutcome) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool staysQueued;
        int rejection; // 0: none
        bool logged;
        bool unverified;
    };
    // The unconfirmed e-mail comes last: only a successful push lowers its flag again.
    for (const Case& c :
         {Case{"created", 201, "{}", false, 0, false, false},
          Case{"forbidden", 403, R"({"error":"other"})", true, 0, true, false},
          Case{"bad request", 400, "{}", false, 400, true, false}, Case{"payment", 402, "{}", false, 402, true, false},
          Case{"conflict", 409, "{}", false, 409, true, false}, Case{"too large", 413, "{}", false, 413, true, false},
          Case{"server error", 500, "{}", true, 0, true, false},
          Case{"signed out", 401, R"({"error":"session_revoked"})", true, 0, true, false},
          Case{"unconfirmed e-mail", 403, R"({"error":"email_unverified"})", true, 0, false, true}}) {
        SCOPED_TRACE(c.name);
        const QString uid = QString::fromLatin1(c.name).replace(u' ', u'-');
        queuePush(textItem(uid, now(), QStringLiteral("text")));
        server.addFault(QStringLiteral("PUT /tesra/") + uid, Fault{.status = c.status, .body = c.body});
        const QString before = logText();
        await(engine.flushPending());
        EXPECT_EQ(db.pendingCount() > 0, c.staysQueued);
        const auto rejection = db.rejectionFor(uid);
        EXPECT_EQ(rejection ? rejection->status : 0, c.rejection);
        EXPECT_EQ(logText().size() > before.size(), c.logged);
        if (c.logged) {
            EXPECT_TRUE(logText().contains(QStringLiteral("push /tesra -> %1 ").arg(c.status)));
        }
        EXPECT_EQ(engine.emailUnverified(), c.unverified);
        EXPECT_FALSE(engine.signedOut()) << "only a pull or a refresh signs out";
        db.clearAllPendingSync();
    }
}

TEST_F(OutboxTest, ARejectedItemIsBlockedUntilRetriedAndShowsAsQuotaFull) {
    const models::Tesra item = textItem(QStringLiteral("big"), now(), QStringLiteral("text"));
    queuePush(item);
    server.addFault(QStringLiteral("PUT /tesra/big"), Fault{.status = 413});
    await(engine.flushPending());
    EXPECT_EQ(engine.itemState(item.uid), TesraSync::blocked);
    EXPECT_EQ(engine.state(), (sync::SyncState{SyncKind::quotaFull, 1}));
    const auto blocked = engine.blockedItems();
    ASSERT_EQ(blocked.size(), 1);
    EXPECT_EQ(blocked[0].status, 413);
    EXPECT_EQ(blocked[0].tesra.uid, item.uid);
    EXPECT_EQ(engine.rejection(item.uid)->rejectedAt, now());

    time.advance(5'000);
    engine.retry(item.uid);
    EXPECT_EQ(engine.itemState(item.uid), TesraSync::syncing) << "queued again at once";
    waitIdle();
    EXPECT_EQ(engine.itemState(item.uid), TesraSync::synced);
    EXPECT_TRUE(server.account().item(item.uid));
}

TEST_F(OutboxTest, RetryingEverythingTakesTheNewest500Rejections) {
    for (int i = 0; i < 600; ++i) {
        db.upsert(textItem(QStringLiteral("r%1").arg(i), 100, QStringLiteral("x")));
        db.recordRejection(QStringLiteral("r%1").arg(i), store::kOpPush, 409, 1'000 + i);
    }
    server.addFault(QStringLiteral(".*"), Fault{.kind = FaultKind::hang}, -1); // keep what is queued queued
    engine.retryAllBlocked();
    EXPECT_EQ(db.pendingCount(), 500);
    EXPECT_EQ(db.rejectionCount(), 100);
    EXPECT_FALSE(db.rejectionFor(QStringLiteral("r599")));
    EXPECT_TRUE(db.rejectionFor(QStringLiteral("r99")));
}

// Answers about the items, and the server's failures met while it was not known to fail (see below): a 500 used to
// end the pass at the second one.
TEST_F(OutboxTest, TheTenthSkipEndsThePass) {
    for (const Fault& fault : {Fault{.status = 403, .body = R"({"error":"other"})"}, Fault{.status = 500}}) {
        SCOPED_TRACE(fault.status);
        db.clearAllPendingSync();
        server.clearRequests();
        for (int i = 0; i < 12; ++i)
            queuePush(textItem(QStringLiteral("s%1").arg(i, 2, 10, QChar(u'0')), now() + i, QStringLiteral("x")));
        server.addFault(QStringLiteral("PUT /tesra/.*"), fault, -1);
        await(engine.flushPending());
        EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/.*")), 10);
        EXPECT_EQ(db.pendingCount(), 12);
        server.clearFaults();
    }
}

// A failing server gets one push per retry, not every queued item on every copy (six copies made 37 pushes, and an
// hour's outage with 200 copies would make ~20,000), and a server error right after a success is taken for the
// item's own, which does not hold up the others. What was queued meanwhile goes, all of it, at the first retry
// after the server is back.
TEST_F(OutboxTest, AFailingServerGetsOnePushPerRetryAndEverythingOnceItIsBack) {
    server.addFault(QStringLiteral(".*"), Fault{.status = 500}, -1);
    server.dropSockets();
    ASSERT_TRUE(waitUntil([&] { return !engine.socketConnected(); }, 10'000));
    const qint64 start = time.nowMs();
    QList<qint64> pushedAt; // seconds from the first copy
    QObject context;
    QObject::connect(&server, &fake::FakeAccountServer::requestRecorded, &context, [&] {
        const auto last = server.requests().last();
        if (last.method == "PUT" && last.path.startsWith("/tesra/")) pushedAt << (time.nowMs() - start) / 1'000;
    });
    QStringList copies;
    for (int i = 0; i < 24; ++i) {
        copies << QStringLiteral("copy-%1").arg(i, 2, 10, QChar(u'0'));
        queuePush(textItem(copies.last(), now(), QStringLiteral("copied")));
        engine.kick();
        waitIdle();
        advanceIdle(10'000);
    }
    // The first copy's push, then one at each retry: 3, 6, 12, 24 and then 30 s apart.
    EXPECT_EQ(pushedAt, (QList<qint64>{0, 3, 9, 21, 45, 75, 105, 135, 165, 195, 225}));
    EXPECT_EQ(db.pendingCount(), 24);

    server.clearFaults();
    advanceIdle(30'000);
    EXPECT_EQ(db.pendingCount(), 0);
    for (const QString& uid : std::as_const(copies))
        EXPECT_TRUE(server.account().item(uid)) << qPrintable(uid);

    // One item the server keeps failing on: the others go past it, as before.
    server.addFault(QStringLiteral("PUT /tesra/poison"), Fault{.status = 500}, -1);
    queuePush(textItem(QStringLiteral("poison"), now(), QStringLiteral("x")));
    advanceIdle(1'000);
    queuePush(textItem(QStringLiteral("after"), now(), QStringLiteral("y")));
    engine.kick();
    waitIdle();
    EXPECT_TRUE(server.account().item(QStringLiteral("after")));
}

// Items the server fails on every time (5xx) while it answers the rest, the pull included: each is skipped, the
// items queued after them go in the same pass, and each is sent once per pass from then on, not at every step of a
// back-off that the pull's success restarts. Two such items queued first kept a third from ever being sent (122
// pushes of the two in 2 minutes); one alone cost 81 pushes in 2 minutes, and the AI records never went out.
struct FailingItems {
    const char* name;
    QStringList failing; // queued first
    QStringList others;
};

void PrintTo(const FailingItems& items, std::ostream* out) { *out << items.name; }

class ItemsTheServerFailsOn : public OutboxTest, public testing::WithParamInterface<FailingItems> {};

TEST_P(ItemsTheServerFailsOn, AreSentOncePerPassAndHoldUpNothingElse) {
    const FailingItems& c = GetParam();
    qint64 queuedAt = now() - 60;
    for (const QString& uid : c.failing) {
        server.addFault(QStringLiteral("PUT /tesra/") + uid, Fault{.status = 500}, -1);
        queuePush(textItem(uid, queuedAt++, QStringLiteral("failed on")));
    }
    for (const QString& uid : c.others)
        queuePush(textItem(uid, queuedAt++, QStringLiteral("fine")));
    const models::AiRecord analysis{
        .uid = QStringLiteral("analysed"), .aiAt = now(), .aiLevel = 3, .aiBy = QStringLiteral("dev-a")};
    db.upsert(textItem(analysis.uid, now() - 600, QStringLiteral("x")));
    store::AiRecordStore(db).putAiRecord(analysis, true);

    engine.kick();
    waitIdle();
    for (const QString& uid : c.others)
        EXPECT_TRUE(server.account().item(uid)) << qPrintable(uid) << " goes in the first pass";

    advanceIdle(120'000);
    EXPECT_EQ(db.pendingCount(), c.failing.size());
    EXPECT_TRUE(server.account().aiRecord(analysis.uid)) << "the AI records go all the same";
    // The copy's pass and one per poll (the socket is up: every 45 s), besides at most a retry and the pass after the
    // pull that showed the server works.
    const int polls = int(120'000 / sync::SyncEngine::kPollConnected.count());
    for (const QString& uid : c.failing)
        EXPECT_LE(countOf(QStringLiteral("PUT /tesra/") + uid), 1 + polls + 2) << qPrintable(uid);
}

INSTANTIATE_TEST_SUITE_P(Outbox, ItemsTheServerFailsOn,
                         testing::Values(FailingItems{"TwoQueuedBeforeAThird",
                                                      {QStringLiteral("bad-1"), QStringLiteral("bad-2")},
                                                      {QStringLiteral("good")}},
                                         FailingItems{"OneAlone", {QStringLiteral("bad")}, {}}),
                         [](const testing::TestParamInfo<FailingItems>& info) { return std::string(info.param.name); });

// The pull fails, so each pass ends at its first failure. An item the server fails on for its own sake, queued first,
// goes last at the next retry, and the copy queued after it goes then: it is not held back for as long as the pull
// fails (it was, the failing item being first in every pass), and a retry still sends one push while nothing goes
// through.
TEST_F(OutboxTest, AnItemFailedOnWhileThePullFailsHoldsBackTheCopiesAfterItForOneRetry) {
    server.addFault(QStringLiteral("GET .*"), Fault{.status = 500}, -1);
    server.addFault(QStringLiteral("PUT /tesra/poison"), Fault{.status = 500}, -1);
    advanceIdle(sync::SyncEngine::kPollConnected.count() + 1'000);
    ASSERT_TRUE(server.requestsMatching(QStringLiteral("GET /tesras")).size() > 1) << "a poll that failed";
    queuePush(textItem(QStringLiteral("poison"), now() - 1, QStringLiteral("x")));
    queuePush(textItem(QStringLiteral("after"), now(), QStringLiteral("y")));
    engine.kick();
    waitIdle();
    advanceIdle(31'000);
    EXPECT_TRUE(server.account().item(QStringLiteral("after")));
    EXPECT_EQ(db.pendingCount(), 1);
}

// A copy made while a pass runs starts another as soon as it ends; the item the server just failed on waits for a
// later pass rather than going out again milliseconds after its failure.
TEST_F(OutboxTest, AnItemJustFailedOnIsNotSentAgainByThePassThatFollows) {
    server.addFault(QStringLiteral("PUT /tesra/poison"), Fault{.status = 500}, -1);
    queuePush(textItem(QStringLiteral("poison"), now(), QStringLiteral("x")));
    queuePush(textItem(QStringLiteral("fine"), now(), QStringLiteral("y")));
    QObject context;
    bool copied = false;
    QObject::connect(&server, &fake::FakeAccountServer::requestRecorded, &context, [&] {
        if (copied || server.requests().last().path != "/tesra/poison") return;
        copied = true;
        queuePush(textItem(QStringLiteral("copied meanwhile"), now(), QStringLiteral("y")));
        engine.kick();
    });
    engine.kick();
    waitIdle();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(server.account().item(QStringLiteral("copied meanwhile")));
    EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/poison")), 1);
}

TEST_F(OutboxTest, AFullBatchStartsTheNextPassAtOnce) {
    for (int i = 0; i < 150; ++i)
        queuePush(textItem(QStringLiteral("b%1").arg(i, 3, 10, QChar(u'0')), now() + i, QStringLiteral("x")));
    await(engine.flushPending());
    // No timer moves: the second pass follows the first on its own.
    ASSERT_TRUE(waitUntil([&] { return db.pendingCount() == 0 && engine.idle(); }, 20'000));
    EXPECT_EQ(server.account().itemUids().size(), 150);
    const auto puts = server.requestsMatching(QStringLiteral("PUT /tesra/.*"));
    ASSERT_EQ(puts.size(), 150);
    EXPECT_EQ(puts[0].path, "/tesra/b000") << "oldest first";
    // A few go out at once, so neighbours may arrive swapped; none strays further than the window.
    for (int i = 0; i < 150; ++i) {
        const int queued = puts[i].path.mid(QStringLiteral("/tesra/b").size()).toInt();
        EXPECT_LT(std::abs(queued - i), sync::SyncEngine::kMaxInFlight) << puts[i].path.toStdString();
    }
}

TEST_F(OutboxTest, TheWindowOpensOneRequestPerItemSent) {
    for (int i = 0; i < 20; ++i)
        queuePush(textItem(QStringLiteral("w%1").arg(i, 2, 10, QChar(u'0')), now() + i, QStringLiteral("x")));
    // Three answered at once open the window to four; the answers after them are held back.
    server.addFault(QStringLiteral("PUT /tesra/.*"), Fault{.kind = FaultKind::held}, -1, 3);
    engine.kick();
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("PUT /tesra/.*")) >= 7; }, 10'000));
    QTest::qWait(200);
    EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/.*")), 7) << "no more than four out while none is answered";
    EXPECT_EQ(db.pendingCount(), 17);

    server.clearFaults();
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return db.pendingCount() == 0 && engine.idle(); }, 20'000));
    EXPECT_EQ(server.account().itemUids().size(), 20);
}

TEST_F(OutboxTest, ATransportErrorAmidRequestsOutEndsThePassWhereItStands) {
    for (int i = 0; i < 12; ++i)
        queuePush(textItem(QStringLiteral("m%1").arg(i, 2, 10, QChar(u'0')), now() + i, QStringLiteral("x")));
    server.addFault(QStringLiteral("PUT /tesra/m08"), Fault{.kind = FaultKind::dropBefore}, 3);
    await(engine.flushPending());
    // The answers after the failed one are not judged, even those that came back sent: all stay queued, and
    // none of them undoes the offline report, so the retry comes 3 s later.
    EXPECT_EQ(db.pendingCount(), 4);
    EXPECT_TRUE(logText().contains(QStringLiteral("push /tesra transport error: ")));
    server.clearFaults();
    advanceIdle(3'000);
    EXPECT_EQ(db.pendingCount(), 0);
    EXPECT_EQ(server.account().itemUids().size(), 12);
}

TEST_F(OutboxTest, ATransportErrorEndsThePassAndGoesOffline) {
    for (const char* uid : {"t1", "t2"})
        queuePush(textItem(QString::fromLatin1(uid), now(), QStringLiteral("x")));
    server.addFault(QStringLiteral("PUT /tesra/t1"), Fault{.kind = FaultKind::dropBefore}, 3);
    await(engine.flushPending());
    EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/t2")), 0);
    EXPECT_EQ(db.pendingCount(), 2);
    EXPECT_TRUE(logText().contains(QStringLiteral("push /tesra transport error: ")));
    // The retry 3 s later sends both.
    server.clearFaults();
    advanceIdle(3'000);
    EXPECT_EQ(db.pendingCount(), 0);
    EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/t2")), 1);
}

TEST_F(OutboxTest, DeletesCarryTheirTimeAnd404CountsAsDone) {
    db.upsert(textItem(QStringLiteral("d1"), 10, QStringLiteral("x")));
    db.deleteAndQueue(QStringLiteral("d1"), 4'242, true);
    const QString before = logText();
    await(engine.flushPending());
    const auto deletes = server.requestsMatching(QStringLiteral("DELETE /tesra/d1"));
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0].queryValue(QStringLiteral("deleted_at")), u"4242");
    EXPECT_EQ(db.pendingCount(), 0) << "the account never had it: 404 counts as done";
    EXPECT_EQ(logText(), before) << "deletes log nothing";
}

TEST_F(OutboxTest, APushForAnItemDeletedSinceIsDroppedWithoutARequest) {
    db.queueOpInTxn(QStringLiteral("gone"), store::kOpPush, now());
    await(engine.flushPending());
    EXPECT_EQ(db.pendingCount(), 0);
    EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/.*")), 0);
}

// A newer desktop writes fields into an item's payload that this version does not read. They stay with the pulled
// item and go back with an edit made here, in the order they came; an edit here used to push the payload without
// them and so erased them on every desktop. A field this version reads is sent as it is here: a stale copy kept
// with the unknown keys (a row written by a version that did not read it) never comes back, not even when the
// field is unset here.
TEST_F(OutboxTest, AnEditMadeHereKeepsThePayloadFieldsANewerVersionWrote) {
    const QString uid = QStringLiteral("from-newer");
    const models::Tesra theirs = textItem(uid, now() - 60, QStringLiteral("written on a newer desktop"));
    json::Object payload = sync::itemPayload(theirs);
    const json::Object unknown{{QStringLiteral("color"), QStringLiteral("teal")},
                               {QStringLiteral("checklist"), json::Array{QStringLiteral("eggs"), true}}};
    for (const auto& [key, value] : unknown.entries())
        payload.set(key, value);
    server.account().putItem(
        sync::itemEnvelope(theirs, crypto::TesraCrypto::sealTesraPayloadSync(kVaultKey, uid, payload)));
    await(engine.pullRemote());
    const auto pulled = db.getByUid(uid);
    ASSERT_TRUE(pulled);

    const auto pushedPayload = [&] {
        const auto envelope = server.account().item(uid);
        return envelope ? crypto::TesraCrypto::openTesraPayloadSync(kVaultKey, *envelope) : std::nullopt;
    };
    // An edit as the editor makes it: the stored item, one field changed.
    db.upsert(pulled->copyWith({.title = QStringLiteral("renamed here"), .updatedAt = now()}), false, true);
    await(engine.flushPending());
    json::Object expected = sync::itemPayload(theirs.copyWith({.title = QStringLiteral("renamed here")}));
    for (const auto& [key, value] : unknown.entries())
        expected.set(key, value);
    EXPECT_EQ(pushedPayload(), expected);

    models::Tesra stale = *db.getByUid(uid);
    stale.unknownPayload.set(QStringLiteral("title"), QStringLiteral("stale title"));
    stale.unknownPayload.set(QStringLiteral("note"), QStringLiteral("stale note"));
    db.upsert(stale.copyWith({.updatedAt = now() + 1}), false, true);
    await(engine.flushPending());
    const auto sent = pushedPayload();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->value(QStringLiteral("title")), json::Value(QStringLiteral("renamed here")));
    EXPECT_FALSE(sent->contains(QStringLiteral("note")));
    EXPECT_EQ(sent->value(QStringLiteral("color")), json::Value(QStringLiteral("teal")));
}

TEST_F(OutboxTest, TheBlobGoesFirstAndOnlyOnce) {
    models::Tesra photo = textItem(QStringLiteral("p1"), now(), QString());
    photo.content.reset();
    photo.kind = models::Kind::photo;
    photo.blobKey = QStringLiteral("key1");
    ASSERT_TRUE(blobs.write(QStringLiteral("key1"), "picture bytes"));
    queuePush(photo);
    await(engine.flushPending());
    const auto requests = server.requestsMatching(QStringLiteral("POST /blob|PUT /tesra/p1"));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/octet-stream");
    EXPECT_EQ(crypto::TesraCrypto::openBlobSync(kVaultKey, QStringLiteral("key1"),
                                                *server.account().blob(QStringLiteral("key1"))),
              QByteArray("picture bytes"));
    EXPECT_TRUE(engine.uploadedBlobs().contains(QStringLiteral("key1")));
    EXPECT_TRUE(readFile(dir.file(QStringLiteral("uploaded.json"))).contains("key1"));
    EXPECT_FALSE(engine.uploadingFraction());

    // An edit pushes the envelope again, not the blob.
    queuePush(photo.copyWith({.updatedAt = now() + 1}));
    await(engine.flushPending());
    EXPECT_EQ(countOf(QStringLiteral("POST /blob")), 1);
    EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/p1")), 2);
}

TEST_F(OutboxTest, AMissingOrRefusedBlobBlocksTheItem) {
    struct Case {
        const char* name;
        bool file;
        std::optional<Fault> fault;
        std::optional<int> rejected; // none: still queued (a skip)
    };
    for (const Case& c : {Case{"no file", false, std::nullopt, 0}, Case{"413", true, Fault{.status = 413}, 413},
                          Case{"404", true, Fault{.status = 404}, 404},
                          Case{"409 is not final for blobs", true, Fault{.status = 409}, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        db.clearAllPendingSync();
        server.clearRequests();
        models::Tesra photo = textItem(QStringLiteral("p2"), now(), QString());
        photo.kind = models::Kind::photo;
        photo.blobKey = QStringLiteral("key2");
        blobs.deleteFiles(photo.blobKey);
        if (c.file) {
            ASSERT_TRUE(blobs.write(QStringLiteral("key2"), "bytes"));
        }
        if (c.fault) server.addFault(QStringLiteral("POST /blob"), *c.fault);
        queuePush(photo);
        await(engine.flushPending());
        EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/p2")), 0);
        EXPECT_EQ(countOf(QStringLiteral("POST /blob")), c.file ? 1 : 0);
        const auto rejection = db.rejectionFor(photo.uid);
        EXPECT_EQ(rejection ? std::optional(rejection->status) : std::nullopt, c.rejected);
        EXPECT_EQ(db.pendingCount(), c.rejected ? 0 : 1);
    }
}

TEST_F(OutboxTest, AChangeMadeWhileItsRequestIsOutGoesOutAfterIt) {
    // Each change comes a second after the first request went out: the account keeps what it holds when a push
    // is no newer.
    store::AiRecordStore records(db);
    const auto opened = [&](const QString& uid) { return openedItem(*server.account().item(uid)); };
    models::Tesra photo = textItem(QStringLiteral("ph"), now(), QString());
    photo.kind = models::Kind::photo;
    photo.blobKey = QStringLiteral("phkey");
    ASSERT_TRUE(blobs.write(*photo.blobKey, "bytes"));
    const models::AiRecord analysis{
        .uid = QStringLiteral("ai"), .aiAt = now(), .aiLevel = 3, .aiBy = QStringLiteral("dev-a")};
    struct Case {
        const char* name;
        QString heldRoute; // its answer waits until the change is made
        std::function<void()> queue, change, check;
    };
    const Case cases[] = {
        {"an edit while its push is out", QStringLiteral("PUT /tesra/ed"),
         [&] { queuePush(textItem(QStringLiteral("ed"), now(), QStringLiteral("first"))); },
         [&] { queuePush(textItem(QStringLiteral("ed"), now(), QStringLiteral("edited"))); },
         [&] { EXPECT_EQ(opened(QStringLiteral("ed"))->content, u"edited"); }},
        {"an edit while its blob uploads", QStringLiteral("POST /blob"), [&] { queuePush(photo); },
         [&] { queuePush(photo.copyWith({.title = QStringLiteral("edited"), .updatedAt = now()})); },
         [&] {
             EXPECT_EQ(opened(photo.uid)->title, u"edited");
             EXPECT_EQ(countOf(QStringLiteral("POST /blob")), 1);
         }},
        {"a delete again while the first is out", QStringLiteral("DELETE /tesra/de"),
         [&] {
             db.upsert(textItem(QStringLiteral("de"), now(), QStringLiteral("x")));
             db.deleteAndQueue(QStringLiteral("de"), now(), true);
         },
         [&] {
             db.upsert(textItem(QStringLiteral("de"), now(), QStringLiteral("back")), false, true);
             db.deleteAndQueue(QStringLiteral("de"), now(), true);
         },
         [&] { EXPECT_EQ(countOf(QStringLiteral("DELETE /tesra/de")), 2); }},
        {"an AI record's attachment text published while its push is out", QStringLiteral("PUT /ai/ai"),
         [&] {
             db.upsert(textItem(analysis.uid, now(), QStringLiteral("x")));
             records.putAiRecord(analysis, true);
         },
         [&] {
             models::AiRecord later = analysis.copyWith(QStringLiteral("found later"));
             later.aiAt = now();
             records.putAiRecord(later, true);
         },
         [&] {
             const json::Object envelope = *server.account().aiRecord(analysis.uid);
             const auto payload = crypto::TesraCrypto::openAiPayloadSync(
                 kVaultKey, analysis.uid, envelope.value(QStringLiteral("n")).toString(),
                 envelope.value(QStringLiteral("ct")).toString());
             ASSERT_TRUE(payload);
             EXPECT_EQ(payload->value(QStringLiteral("att")), json::Value(QStringLiteral("found later")));
             EXPECT_TRUE(records.aiRecordsNeedingPush().isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.addFault(c.heldRoute, Fault{.kind = FaultKind::held});
        c.queue();
        engine.kick();
        ASSERT_TRUE(waitUntil([&] { return countOf(c.heldRoute) == 1; }, 10'000));
        time.advance(1'000);
        c.change();
        server.releaseHeld();
        waitIdle();
        await(engine.flushPending());
        c.check();
        EXPECT_EQ(db.pendingCount(), 0);
    }
}

TEST_F(OutboxTest, UploadProgressIsThrottledAndClearedAtTheEnd) {
    models::Tesra photo = textItem(QStringLiteral("p3"), now(), QString());
    photo.kind = models::Kind::photo;
    photo.blobKey = QStringLiteral("key3");
    ASSERT_TRUE(blobs.write(QStringLiteral("key3"), "bytes"));
    server.addFault(QStringLiteral("POST /blob"), Fault{.kind = FaultKind::held});
    queuePush(photo);
    engine.kick();
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("POST /blob")) == 1; }, 10'000));
    EXPECT_EQ(engine.uploadFraction(photo.uid), 0.0);
    EXPECT_EQ(engine.uploadingFraction(), 0.0);
    server.releaseHeld();
    waitIdle();
    EXPECT_FALSE(engine.uploadFraction(photo.uid));
    EXPECT_FALSE(engine.uploadingFraction());
}

} // namespace
