// When the pair's rules meet: a count's walk racing an old item stored a moment after it, an import the count does
// not show, a desktop whose clock is hours behind (its nudge coming after an own change that had none), a deletion in
// the newest second whose nudge is lost, a quiet account's AI records, a pause the server asked for while a clock is
// set back, and the look back after a clock is set right or the socket is up again. Each change must still come soon,
// and the polls list no more than their cursors ask for.
#include "desktop_fixture.h"
#include "engine_fixture.h"

#include "models/ai_record.h"

using namespace tesra;
using namespace tesra::test;
using fake::FakeAccount;
using fake::FakeAccountServer;
using fake::Fault;

namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDaySecs = 86'400;

class PullArrival : public TwoDesktops {
protected:
    explicit PullArrival(qint64 bAheadMs = 0) : TwoDesktops(bAheadMs) {}

    // Items the account holds from before, stamped over the last `spreadSecs`.
    void hold(int count, qint64 spreadSecs) {
        const crypto::SecretBytes key(kDesktopKeyBytes);
        for (int i = 0; i < count; ++i) {
            server.account().putItem(sealedEnvelope(textItem(QStringLiteral("held-%1").arg(i, 3, 10, QChar(u'0')),
                                                             time.nowSecs() - spreadSecs + i * spreadSecs / count,
                                                             QStringLiteral("held %1").arg(i)),
                                                    key));
        }
    }
    // An item another device changed at `stamp`, stored on the account as its push would, without a nudge.
    void store(const QString& uid, qint64 stamp, const QString& text) {
        server.account().putItem(sealedEnvelope(textItem(uid, stamp, text), crypto::SecretBytes(kDesktopKeyBytes)));
    }
    // Requests of `device` recorded since the last clear.
    int requestsOf(const QByteArray& device) const {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.headers.value("x-tesra-device") == device ? 1 : 0;
        return count;
    }
};

// A third device imports items stamped three days back, and their nudges are lost. The desktop's count shows them, and
// it walks the whole account for them; the last one is stored just after that walk listed the account and before the
// count taken after it, which so holds one item more than the walk brought. It is not set aside as the account's own:
// it comes within minutes, not with a walk of everything a day later.
TEST_F(PullArrival, AnOldItemStoredAsTheCountsWalkEndsIsNotSetAside) {
    hold(50, kDaySecs);
    bind(b);
    run(10'000);
    ASSERT_EQ(b.db().allRows().size(), 50);
    for (int i = 0; i < 20; ++i)
        store(QStringLiteral("old-%1").arg(i), time.nowSecs() - 3 * kDaySecs + i, QStringLiteral("old %1").arg(i));
    // The moment a walk of the whole account has listed its last page, the server stores one more, and nudges.
    bool wholeWalkListed = false;
    bool raced = false;
    QObject context;
    QObject::connect(&server, &FakeAccountServer::requestRecorded, &context, [&] {
        const FakeAccountServer::Recorded last = server.requests().last();
        if (last.path == "/tesras" && last.queryValue(QStringLiteral("since")) == u"0" &&
            !last.query.hasQueryItem(QStringLiteral("promoted")))
            wholeWalkListed = true;
        else if (wholeWalkListed && !raced && last.path == "/tombstones") {
            raced = true;
            store(QStringLiteral("old-last"), time.nowSecs() - 3 * kDaySecs + 30, QStringLiteral("stored late"));
            server.nudge();
        }
    });
    run(5 * kMinuteMs, 5'000);
    ASSERT_TRUE(raced) << "no walk of the whole account ran";
    EXPECT_EQ(missingOn(b, {QStringLiteral("old 0"), QStringLiteral("old 19")}), QStringList());
    EXPECT_TRUE(byContent(b, QStringLiteral("stored late"))) << "set aside as the account's own";
}

// A third device imports three items stamped three days back just as the account's count comes to count three too
// few: the count shows nothing missing. The nudge of the import, which neither the overlap nor a list as far back as
// a clock can be off explains, has the desktop walk the whole account for it: the items come within a minute.
TEST_F(PullArrival, AnOldImportTheCountDoesNotShowComesWithItsNudge) {
    hold(50, kDaySecs);
    bind(b);
    run(10'000);
    ASSERT_EQ(b.db().allRows().size(), 50);
    run(5 * kMinuteMs, 5'000); // the binding's walk and the count's first look are behind it
    server.account().setListing({.countOffset = -3});
    for (int i = 0; i < 3; ++i)
        store(QStringLiteral("old-%1").arg(i), time.nowSecs() - 3 * kDaySecs + i, QStringLiteral("old %1").arg(i));
    server.nudge();
    run(kMinuteMs, 1'000);
    EXPECT_EQ(missingOn(b, {QStringLiteral("old 0"), QStringLiteral("old 1"), QStringLiteral("old 2")}), QStringList());
}

class ClockThreeHoursBehind : public PullArrival {
protected:
    ClockThreeHoursBehind() : PullArrival(-3 * kHourMs) {}
};

// desk-b's clock runs three hours behind the account's, on an account of 600 items changed over the last four hours.
// Each of its copies reaches desk-a with the nudge its push sends, the first one included, however many items a look
// that far back lists.
TEST_F(ClockThreeHoursBehind, ACopyFromAClockThreeHoursBehindArrivesWithItsNudge) {
    hold(600, 4 * 3'600);
    bind(a);
    bind(b);
    run(10'000);
    ASSERT_EQ(a.db().allRows().size(), 600);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        copyOnBoth(); // two seconds pass
        EXPECT_TRUE(byContent(a, QStringLiteral("b copy %1").arg(copies))) << "b's copy was not on a within 2 s";
        EXPECT_TRUE(byContent(b, QStringLiteral("a copy %1").arg(copies))) << "a's copy was not on b within 2 s";
        run(18'000, 6'000);
    }
}

// A server that leaves the device that made a change out of its nudge. desk-a deletes an item, and no nudge comes
// back; a few seconds later desk-b, whose clock runs three hours behind, makes its first copy. The pass that answers
// its nudge shows desk-a's own deletion back, which is not what the nudge was for (it came long after that deletion
// was answered): the copy comes with the nudge all the same.
TEST_F(ClockThreeHoursBehind, AnOwnDeletionShownBackDoesNotExplainALaterNudge) {
    server.setNudgeMode(FakeAccountServer::NudgeMode::othersOnly);
    hold(50, kHourMs / 1'000);
    bind(a);
    bind(b);
    run(10'000);
    ASSERT_EQ(a.db().allRows().size(), 50);
    await(a.repo->deleteItem(*a.db().getByUid(QStringLiteral("held-010"))));
    run(3'000);
    ASSERT_TRUE(b.repo->capture().captureText(QStringLiteral("b's first copy")));
    run(2'000);
    EXPECT_TRUE(byContent(a, QStringLiteral("b's first copy")));
}

class ClockThreeHoursAhead : public PullArrival {
protected:
    ClockThreeHoursAhead() : PullArrival(3 * kHourMs) {}
};

// desk-b's clock runs three hours ahead: its copy and deletion move its cursors three hours past the account's now.
// Another
// device deletes an item and edits another, stamped now, and both nudges are lost. b's polls from its cursors cannot
// list them; within ten minutes one reaches back to the account's now and brings them, where only the walk of
// everything a day later did.
TEST_F(ClockThreeHoursAhead, ChangesStampedNowWhoseNudgesAreLostComeWithinMinutes) {
    hold(20, 3'600);
    bind(a);
    bind(b);
    run(10'000);
    ASSERT_TRUE(b.engine().socketConnected());
    copyOnBoth();
    await(b.repo->deleteItem(*b.db().getByUid(QStringLiteral("held-010"))));
    run(11 * kMinuteMs, 5'000); // b's cursors stay ahead; a catch-up comes and goes
    server.account().deleteItem(QStringLiteral("held-003"), time.nowSecs());
    store(QStringLiteral("held-007"), time.nowSecs(), QStringLiteral("edited elsewhere"));
    run(11 * kMinuteMs, 5'000);
    EXPECT_FALSE(b.db().getByUid(QStringLiteral("held-003"))) << "the deletion";
    EXPECT_TRUE(byContent(b, QStringLiteral("edited elsewhere"))) << "the edit";
}

struct Since {
    const char* name;
    bool greaterThan;
};

void PrintTo(const Since& since, std::ostream* out) { *out << since.name; }

class DeletionNudgeLost : public PullArrival, public testing::WithParamInterface<Since> {};

INSTANTIATE_TEST_SUITE_P(Server, DeletionNudgeLost,
                         testing::Values(Since{"SinceAtLeast", false}, Since{"SinceGreaterThan", true}),
                         [](const testing::TestParamInfo<Since>& info) { return std::string(info.param.name); });

// A third device deletes two items in one second: the first is listed, then the second reaches the account (its push
// was slower) and its nudge is lost. The next poll, within 45 s, asks for the tombstones from their cursor, which is
// one second before the newest deletion listed: it removes the second however the server reads "since".
TEST_P(DeletionNudgeLost, ADeletionOfTheNewestSecondWhoseNudgeIsLostComesWithAPoll) {
    server.account().setListing({.sinceAfter = GetParam().greaterThan});
    hold(20, 3'600);
    bind(a);
    bind(b);
    run(10'000);
    ASSERT_TRUE(a.engine().socketConnected());
    const qint64 second = time.nowSecs();
    server.account().deleteItem(QStringLiteral("held-003"), second);
    server.nudge();
    run(2'000, 500);
    ASSERT_FALSE(a.db().getByUid(QStringLiteral("held-003")));
    server.account().deleteItem(QStringLiteral("held-007"), second);
    run(47'000, 1'000);
    EXPECT_FALSE(a.db().getByUid(QStringLiteral("held-007"))) << "not removed by a poll";
    EXPECT_FALSE(b.db().getByUid(QStringLiteral("held-007"))) << "not removed by a poll";
}

// An account whose last AI records (a thousand, one a second on another device) came a while ago: a quiet desktop's
// polls list the records from their cursor, the newest second's, not the last ten minutes' again at every poll.
TEST_F(PullArrival, AQuietAccountsAiRecordsAreListedFromTheirCursor) {
    hold(1'000, 10 * 60);
    const crypto::SecretBytes key(kDesktopKeyBytes);
    for (int i = 0; i < 1'000; ++i) {
        const models::AiRecord record{.uid = QStringLiteral("held-%1").arg(i, 3, 10, QChar(u'0')),
                                      .aiAt = time.nowSecs() - 1'000 + i,
                                      .aiLevel = 2,
                                      .aiBy = QStringLiteral("dev-c"),
                                      .tags = {QStringLiteral("analysed")}};
        server.account().putAiRecord(
            sync::aiEnvelope(record, crypto::TesraCrypto::sealAiPayloadSync(key, record.uid, record.toPayload())),
            QStringLiteral("dev-c"));
    }
    bind(a);
    run(10'000);
    ASSERT_TRUE(byContent(a, QStringLiteral("held 999")));
    ASSERT_TRUE(byContent(a, QStringLiteral("held 999"))->tags.contains(QStringLiteral("analysed")));
    // The binding queues every item again, whose pushes come back: once they have, the desktop is quiet.
    run(5 * kMinuteMs, 15'000);
    server.clearRequests();
    run(10 * kMinuteMs, 15'000);
    int listed = 0;
    int lists = 0;
    for (const auto& request : server.requestsMatching(QStringLiteral("GET /ai"))) {
        listed += request.listed;
        ++lists;
    }
    EXPECT_GT(lists, 10) << "a poll every 45 s";
    EXPECT_LE(listed, 2 * lists) << "each poll listed the last records again";
}

class ClockSetBack : public PullArrival {
protected:
    ClockSetBack() : PullArrival(0) {}
};

// The account asks desk-b to pause for 30 s. Once the pause has passed, desk-b's clock is set back three hours (a time
// zone fixed, a dual-boot clock): its polls go on, as the pause was measured on its steady clock.
TEST_F(ClockSetBack, APauseTheServerAskedForEndsOnTimeWhenTheClockIsSetBack) {
    hold(20, 3'600);
    bind(a);
    bind(b);
    run(10'000);
    server.addFault(QStringLiteral("GET /tesras"), Fault{.status = 429, .retryAfter = "30"}, 1);
    await(b.engine().syncNow());
    run(60'000, 5'000);
    bClock.setOffsetMs(-3 * kHourMs);
    server.clearRequests();
    run(2 * kMinuteMs, 5'000);
    EXPECT_GE(requestsOf("desk-b"), 8) << "desk-b waited for the pause on its wall clock";
    ASSERT_TRUE(a.repo->capture().captureText(QStringLiteral("copied after the clock was set")));
    run(5'000, 1'000);
    EXPECT_TRUE(byContent(b, QStringLiteral("copied after the clock was set")));
}

class ClockFifteenHoursBehind : public PullArrival {
protected:
    ClockFifteenHoursBehind() : PullArrival(-15 * kHourMs) {}
};

// desk-a's socket is down when desk-b, whose clock runs fifteen hours behind, deletes an item: the nudge never reaches
// a, and its polls from its cursors cannot list a deletion stamped that far back. The pass once its socket is up again
// looks as far back as a clock can be off, for what the nudges it missed were for: the deletion comes with it.
TEST_F(ClockFifteenHoursBehind, AChangeFromAClockFarBehindMadeWhileTheSocketWasDownComesWhenItIsUp) {
    hold(20, 20 * 3'600);
    bind(a);
    bind(b);
    run(10'000);
    server.account().deleteItem(QStringLiteral("held-019"), time.nowSecs()); // a's deletions are listed from now on
    server.nudge();
    run(10'000);
    ASSERT_FALSE(a.db().getByUid(QStringLiteral("held-019")));
    ASSERT_TRUE(a.engine().socketConnected());
    server.setSocketMode(FakeAccountServer::SocketMode::refuse);
    server.dropSockets();
    run(10'000);
    await(b.repo->deleteItem(*b.db().getByUid(QStringLiteral("held-003"))));
    run(kMinuteMs, 5'000);
    ASSERT_TRUE(a.db().getByUid(QStringLiteral("held-003"))) << "a poll listed it";
    server.setSocketMode(FakeAccountServer::SocketMode::accept);
    run(2 * kMinuteMs, 5'000);
    ASSERT_TRUE(a.engine().socketConnected());
    EXPECT_FALSE(a.db().getByUid(QStringLiteral("held-003")));
}

// desk-b's clock runs fifteen hours behind, and is then set right. Just before, a device whose clock runs as far behind
// deleted an item, and the nudge was lost: the deletion lies behind b's cursors. The pass after the clock is set looks
// as far back as a clock can be off, from the account's clock, which setting b's did not move: the deletion comes with
// it, not with the walk of everything a day later.
TEST_F(ClockFifteenHoursBehind, TheLookBackAfterTheClockIsSetRightStartsFromTheAccountsClock) {
    hold(20, 20 * 3'600);
    bind(b);
    run(10'000);
    server.account().deleteItem(QStringLiteral("held-019"), time.nowSecs());
    run(kMinuteMs, 5'000);
    ASSERT_EQ(b.db().allRows().size(), 19);
    server.account().deleteItem(QStringLiteral("held-003"), time.nowSecs() - 15 * 3'600);
    bClock.setOffsetMs(0);
    run(kMinuteMs, 5'000);
    EXPECT_FALSE(b.db().getByUid(QStringLiteral("held-003")));
}

} // namespace
