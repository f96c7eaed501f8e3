// Two desktops bound to one account converge through a server that faults a third of the requests.
#include "desktop_fixture.h"
#include "engine_fixture.h"

#include <QTest>

using namespace tesra;
using namespace tesra::test;
using fake::FakeAccountServer;
using fake::Fault;
using fake::FaultKind;

namespace {

const QByteArray& kKeyBytes = kDesktopKeyBytes;

class TwoDeviceTest : public TwoDesktops {
protected:
    static std::optional<models::Tesra> byTitle(Desktop& d, const QString& title) {
        for (const models::Tesra& item : d.repo->all()) {
            if (item.title == title) return item;
        }
        return std::nullopt;
    }
};

TEST_F(TwoDeviceTest, TwoDesktopsConvergeThroughAFaultyServer) {
    bind(a);
    bind(b);
    run(10'000);
    server.setFaultPlan(fake::FaultPlan{
        .seed = 34,
        .ratio = 1.0 / 3.0,
        .faults = {Fault{.status = 503}, Fault{.status = 500}, Fault{.status = 429}, Fault{.status = 409},
                   Fault{.status = 413}, Fault{.kind = FaultKind::dropBefore}, Fault{.kind = FaultKind::dropMidBody},
                   Fault{.kind = FaultKind::slow, .delay = std::chrono::milliseconds(30)},
                   Fault{.kind = FaultKind::truncatedBody}, Fault{.kind = FaultKind::malformedBody},
                   Fault{.kind = FaultKind::redirect, .location = "http://127.0.0.1:9/elsewhere"}},
        .route = QRegularExpression(QStringLiteral("^(?!GET /sync/socket).*"))});

    // Both capture, the second a photo and a note with an attachment.
    QStringList aTexts, bTexts;
    for (int i = 0; i < 12; ++i) {
        aTexts << QStringLiteral("desk a note %1").arg(i);
        ASSERT_TRUE(a.repo->capture().captureText(aTexts.last()));
        bTexts << QStringLiteral("desk b note %1").arg(i);
        ASSERT_TRUE(b.repo->capture().captureText(bTexts.last()));
        run(3'000, 1'000);
    }
    ASSERT_TRUE(b.repo->capture().captureImage(pngHeader(8, 8, "pixels of the photo")));
    const QString photoUid = lastCapturedUid(b);
    ASSERT_EQ(b.db().getByUid(photoUid)->kind, models::Kind::photo);
    run(1'000, 1'000);
    ASSERT_TRUE(await(b.repo->createNote(
        QStringLiteral("trip notes"),
        {repo::PickedFile{QStringLiteral("plan.txt"), QStringLiteral("text/plain"), "day one: museum"}}, false,
        QStringLiteral("Trip"), {})));
    const auto note = byTitle(b, QStringLiteral("Trip"));
    ASSERT_TRUE(note);
    const QString noteUid = note->uid;

    // Refused for good once: it shows blocked until the user retries.
    const QString refused = QStringLiteral("refused by the server");
    ASSERT_TRUE(a.repo->capture().captureText(refused));
    const QString refusedUid = byContent(a, refused)->uid;
    server.addFault(QStringLiteral("PUT /tesra/") + refusedUid, Fault{.status = 409});
    const auto blocked = [&] { return a.repo->tesraSync(*a.db().getByUid(refusedUid)) == sync::TesraSync::blocked; };
    for (int i = 0; i < 30 && !blocked(); ++i)
        run(10'000, 5'000);
    EXPECT_TRUE(blocked());

    // Edits, keeps and deletions on both sides, also of the other side's items once they arrived (some of a's
    // may be blocked by the plan's refusals until the retry at the end).
    const auto arrivedAtB = [&]() -> std::optional<QString> {
        for (qsizetype i = 3; i < aTexts.size(); ++i) {
            if (byContent(b, aTexts[i])) return aTexts[i];
        }
        return std::nullopt;
    };
    for (int i = 0; i < 60 && !arrivedAtB(); ++i)
        run(10'000, 5'000);
    const auto aFirst = byContent(a, aTexts[0]);
    ASSERT_TRUE(aFirst);
    const auto deletedByB = arrivedAtB();
    ASSERT_TRUE(deletedByB);
    await(a.repo->updateMeta(*aFirst,
                             {.title = QStringLiteral("First"), .userTags = QStringList{QStringLiteral("mine")}}));
    await(a.repo->promote(*byContent(a, aTexts[1]), true));
    await(a.repo->deleteItem(*byContent(a, aTexts[2])));
    await(b.repo->deleteItem(*byContent(b, *deletedByB)));
    await(b.repo->promote(*byContent(b, bTexts[0]), true));
    await(b.repo->updateMeta(*byContent(b, bTexts[1]), {.content = QStringLiteral("desk b note 1, edited"),
                                                        .note = QStringLiteral("a note"),
                                                        .userTags = QStringList()}));
    run(30'000);

    // A late push: b edits an item while its pushes of that item keep failing for longer than the pull overlap,
    // and a's cursor passes the edit's time meanwhile.
    const auto late = byContent(b, bTexts[5]);
    ASSERT_TRUE(late);
    server.addFault(QStringLiteral("PUT /tesra/") + late->uid, Fault{.status = 503}, -1);
    await(b.repo->updateMeta(*late, {.userTags = QStringList{QStringLiteral("late")}}));
    run(20 * 60'000, 15'000);
    server.setFaultPlan(std::nullopt);
    ASSERT_TRUE(a.repo->capture().captureText(QStringLiteral("newer than the late edit")));
    run(60'000, 5'000);
    // The faults clear and the late push lands, older than a's pulls reach back: its nudge brings it all the same.
    server.clearFaults();
    run(60'000, 5'000);
    ASSERT_TRUE(server.account().item(late->uid));
    const auto lateOnA = a.db().getByUid(late->uid);
    EXPECT_TRUE(lateOnA && lateOnA->userTags.contains(QStringLiteral("late"))) << "missed by the overlap";

    // The user retries what was refused; time runs to idle; the daily full walk runs.
    a.repo->retryAllBlocked();
    b.repo->retryAllBlocked();
    run(180'000, 5'000);
    time.advance(std::chrono::hours(24));
    run(300'000, 5'000);
    await(a.repo->syncNow());
    await(b.repo->syncNow());

    for (Desktop* d : {&a, &b}) {
        EXPECT_EQ(d->db().pendingCount(), 0);
        EXPECT_EQ(d->db().rejectionCount(), 0);
    }
    const auto onA = summary(a);
    const auto onB = summary(b);
    EXPECT_EQ(onA, onB);
    EXPECT_EQ(onA.size(), 12 * 2 + 2 + 1 + 1 - 2);
    EXPECT_TRUE(onA.contains(refusedUid));
    EXPECT_TRUE(onA.value(photoUid).endsWith(QString::fromLatin1(pngHeader(8, 8, "pixels of the photo").toHex())));
    EXPECT_TRUE(onA.value(noteUid).contains(u"|Trip|"));
    EXPECT_TRUE(onA.value(aFirst->uid).contains(u"|mine|First|"));
    EXPECT_TRUE(onA.value(late->uid).contains(u"|late|"));
    EXPECT_FALSE(byContent(a, aTexts[2]));
    EXPECT_FALSE(byContent(b, aTexts[2]));
    EXPECT_FALSE(byContent(a, *deletedByB));
    EXPECT_EQ(server.account().itemUids().size(), onA.size());

    // Nothing secret reached the logs.
    for (const Desktop* d : {&a, &b}) {
        const QString text = d->logText();
        EXPECT_FALSE(text.contains(QString::fromLatin1(FakeAccountServer::kToken)));
        EXPECT_FALSE(text.contains(QString::fromLatin1(kKeyBytes)));
        EXPECT_FALSE(text.contains(QString::fromLatin1(kKeyBytes.toBase64())));
        EXPECT_FALSE(text.contains(u"desk a note"));
        EXPECT_FALSE(text.contains(u"day one"));
    }
}

// Times are whole seconds. A change made in the second its item arrived, and changes made on both desktops within
// one second, reach both desktops alike: the first is newer than what it changed, and of the two the version that
// outranks the other stands everywhere. The clock stands still through the changes, so each pair shares its second.
TEST_F(TwoDeviceTest, ChangesWithinOneSecondEndTheSameOnBothDesktops) {
    bind(a);
    bind(b);
    run(10'000);
    ASSERT_EQ(time.nowMs() % 1'000, 0);
    ASSERT_TRUE(b.repo->capture().captureText(QStringLiteral("shared")));
    // b's push nudges a, whose pull 250 ms later brings the item in the same second; a keeps it at once.
    settle();
    time.advance(300);
    ASSERT_TRUE(waitUntil([&] { return byContent(a, QStringLiteral("shared")).has_value() && idle(); }, 10'000));
    await(a.repo->promote(*byContent(a, QStringLiteral("shared")), true));
    settle();
    time.advance(300);
    ASSERT_TRUE(waitUntil([&] { return byContent(b, QStringLiteral("shared"))->promoted && idle(); }, 10'000))
        << "b missed the keep";

    await(a.repo->updateMeta(*byContent(a, QStringLiteral("shared")),
                             {.userTags = QStringList{QStringLiteral("from a")}}));
    await(b.repo->updateMeta(*byContent(b, QStringLiteral("shared")),
                             {.userTags = QStringList{QStringLiteral("from b")}}));
    run(60'000);
    const auto onA = byContent(a, QStringLiteral("shared"));
    const auto onB = byContent(b, QStringLiteral("shared"));
    ASSERT_TRUE(onA && onB);
    EXPECT_EQ(summary(a), summary(b));
    EXPECT_TRUE(onA->promoted);
    EXPECT_EQ(onA->userTags.size(), 1);
    EXPECT_EQ(onA->updatedAt, onB->updatedAt);
    const auto held = server.account().item(onA->uid);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->value(QStringLiteral("updated_at")).intOr(0), onA->updatedAt);
    const auto payload = crypto::TesraCrypto::openTesraPayloadSync(crypto::SecretBytes(kKeyBytes), *held);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->value(QStringLiteral("user_tags")).toArray().size(), 1);
    EXPECT_EQ(payload->value(QStringLiteral("user_tags")).toArray()[0].stringOr(), onA->userTags.value(0));
}

// An item changed offline and pushed more than a day later is older than any pull of the other desktop reaches
// back; the nudge its push sends must still bring it within a minute, at the cost of one walk of the account.
TEST_F(TwoDeviceTest, AnItemThatReachesTheServerADayLateArrivesWithinAMinute) {
    bind(a);
    bind(b);
    run(10'000);
    ASSERT_TRUE(b.repo->capture().captureText(QStringLiteral("seen by both")));
    run(10'000);
    ASSERT_TRUE(byContent(a, QStringLiteral("seen by both")));
    ASSERT_TRUE(b.repo->capture().captureText(QStringLiteral("written offline")));
    const QString uid = lastCapturedUid(b);
    server.addFault(QStringLiteral("PUT /tesra/") + uid, Fault{.status = 503}, -1);
    // Later items move a's cursor well past it.
    run(20 * 60'000, 60'000);
    ASSERT_TRUE(b.repo->capture().captureText(QStringLiteral("written later")));
    run(60'000, 5'000);
    run(36LL * 3'600'000, 3'600'000);
    ASSERT_TRUE(byContent(a, QStringLiteral("written later")));
    ASSERT_GT(a.engine().cursors().item, b.db().getByUid(uid)->updatedAt + sync::SyncEngine::kPullOverlapSecs);
    ASSERT_FALSE(a.db().getByUid(uid));
    const qsizetype before = server.requests().size();
    server.clearFaults();
    run(60'000, 5'000);
    EXPECT_TRUE(a.db().getByUid(uid)) << "missed until the next daily walk";
    int wholeWalkPages = 0;
    for (const auto& request : server.requests().mid(before)) {
        if (request.path == "/tesras" && request.headers.value("x-tesra-device") == "desk-a" &&
            request.query.queryItemValue(QStringLiteral("since")) == u"0")
            ++wholeWalkPages;
    }
    EXPECT_LE(wholeWalkPages, 2) << "one walk of the account: its kept items, then all";
}

// A server that cuts its pages before it drops its deleted rows (as a key-value store's filtered scan does) answers
// runs of empty pages, each with a cursor never seen before. When a third device deletes most of the account, both
// desktops still take the deletions in, within a minute.
TEST_F(TwoDeviceTest, DeletionsArriveFromAServerWhosePagesReadOverDeletedRows) {
    server.account().setListing({.pagesOverDeletedRows = true});
    const crypto::SecretBytes key(kKeyBytes);
    const qint64 start = time.nowSecs();
    QStringList all;
    QStringList kept;
    for (int i = 0; i < 2'000; ++i) {
        all << QStringLiteral("item-%1").arg(i, 4, 10, QChar(u'0'));
        if (i % 40 == 0) kept << all.last();
        server.account().putItem(
            sealedEnvelope(textItem(all.last(), start - 2'000 + i, QStringLiteral("item %1").arg(i)), key));
    }
    bind(a);
    bind(b);
    run(10'000);
    ASSERT_EQ(a.db().allRows().size(), 2'000);
    ASSERT_EQ(b.db().allRows().size(), 2'000);

    // The third device's deletions, and the nudge they send.
    for (const QString& uid : std::as_const(all)) {
        if (!kept.contains(uid)) server.account().deleteItem(uid, time.nowSecs());
    }
    server.nudge();
    run(60'000);
    for (Desktop* d : {&a, &b}) {
        QStringList held;
        for (const models::Tesra& item : d->db().allRows())
            held << item.uid;
        held.sort();
        EXPECT_EQ(held, kept);
    }
}

// The same on real clocks and timers, as two running programs meet it: changes follow each other within
// milliseconds, so most share their second.
TEST(TwoDeviceRealClockTest, ChangesMadeMomentsApartEndTheSameOnBothDesktops) {
    SystemClock clock;
    QtTimerSource timers;
    FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &clock}};
    Desktop a{clock, timers, QStringLiteral("desk-a")};
    Desktop b{clock, timers, QStringLiteral("desk-b")};
    bindTo(a, server);
    bindTo(b, server);
    const auto settled = [&] {
        return a.engine().idle() && b.engine().idle() && a.db().pendingCount() == 0 && b.db().pendingCount() == 0;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString text = QStringLiteral("moments apart %1").arg(round);
        ASSERT_TRUE(b.repo->capture().captureText(text));
        ASSERT_TRUE(waitUntil([&] { return byContent(a, text).has_value(); }, 20'000));
        await(a.repo->promote(*byContent(a, text), true));
        ASSERT_TRUE(waitUntil([&] { return byContent(b, text)->promoted; }, 20'000)) << "b missed the keep";
        await(a.repo->updateMeta(*byContent(a, text), {.userTags = QStringList{QStringLiteral("a")}}));
        await(b.repo->updateMeta(*byContent(b, text), {.userTags = QStringList{QStringLiteral("b")}}));
        ASSERT_TRUE(waitUntil([&] { return settled() && summary(a) == summary(b); }, 30'000))
            << "the desktops never agreed";
    }
}

} // namespace
