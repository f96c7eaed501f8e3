// What the pair's walks list while the account gives them little or nothing new to fetch: a desktop whose clock is
// hours behind, pages read over deleted rows. Each walk that lists again what a desktop holds costs the server and
// the link as much as fetching it; these are walks that used to run at every pass. What changes must still arrive.
#include "desktop_fixture.h"
#include "engine_fixture.h"

using namespace tesra;
using namespace tesra::test;
using fake::FakeAccountServer;

namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kHourMs = 60 * kMinuteMs;

// desk-b's clock runs three hours behind desk-a's and the account's (a dual-boot machine keeping local time), on an
// account of 600 items changed over the last four hours.
class ClockBehindTraffic : public TwoDesktops {
protected:
    ClockBehindTraffic() : TwoDesktops(-3 * kHourMs) {
        const crypto::SecretBytes key(kDesktopKeyBytes);
        for (int i = 0; i < 600; ++i) {
            server.account().putItem(
                sealedEnvelope(textItem(QStringLiteral("held-%1").arg(i, 3, 10, QChar(u'0')),
                                        time.nowSecs() - (599 - i) * 24, QStringLiteral("held %1").arg(i)),
                               key));
        }
        bind(a);
        bind(b);
        run(10'000);
    }
};

// b stamps its copies three hours before a's walks start, and sees a's (and the account's) stamped three hours
// after its own clock: neither may list those three hours again at every pass. Once a has found b's clock behind,
// ten quiet minutes list next to nothing to either desktop, and while both copy every 20 s, each copy reaches the
// other within minutes while a lists a fraction of what walking the three hours at every nudge and poll would.
TEST_F(ClockBehindTraffic, NeitherDesktopListsTheHoursBetweenTheClocksAtEveryPass) {
    ASSERT_EQ(a.db().allRows().size(), 600);
    ASSERT_EQ(b.db().allRows().size(), 600);
    copyOnBoth();
    run(kMinuteMs, 5'000);
    ASSERT_TRUE(byContent(a, QStringLiteral("b copy 1"))) << "a never found b's first copy";
    ASSERT_TRUE(byContent(b, QStringLiteral("a copy 1")));

    server.clearRequests();
    run(10 * kMinuteMs, 15'000);
    // The overlap behind the copies while it lasts, then the cursor's own second: a few entries a pass. Walking the
    // three hours at every pass lists over 5,000.
    EXPECT_LT(listedTo(server, "desk-a"), 1'000) << "a walked the three hours again";
    EXPECT_LT(listedTo(server, "desk-b"), 1'000) << "b listed a's three hours again";

    server.clearRequests();
    QStringList fromA, fromB;
    for (int i = 0; i < 30; ++i) {
        copyOnBoth([&] {
            fromA << QStringLiteral("a copy %1").arg(copies);
            fromB << QStringLiteral("b copy %1").arg(copies);
        });
        run(18'000, 6'000);
    }
    // Every nudge and poll walking the three hours lists some 18,000 to each. Each of b's copies is stamped three
    // hours back, so the pass its nudge asks for lists those hours once (about 14,000 here): that is what brings the
    // copy within seconds. The polls between them list from the cursors.
    EXPECT_LT(listedTo(server, "desk-a"), 16'000);
    EXPECT_LT(listedTo(server, "desk-b"), 3'000);
    run(5 * kMinuteMs, 15'000);
    EXPECT_EQ(missingOn(a, fromB), QStringList());
    EXPECT_EQ(missingOn(b, fromA), QStringList());
    EXPECT_EQ(summary(a), summary(b));
}

class SparsePagesTraffic : public TwoDesktops {};

// A server that cuts its pages before it drops the rows it does not list, and counts deleted items. A third device
// deletes 1,950 of the account's 2,000 items (a history cleared at once: one second), then a desktop copies once.
// The walks that then read over the deleted rows, and the lists that bring the deletions, come once, not at every
// pass: once the deletions are older than the overlap (until then each poll asks for the tombstones from their
// cursor, the newest second's included), five quiet minutes cost each desktop about what its polls cost before.
TEST_F(SparsePagesTraffic, AfterAMassDeletionTheQuietPairIsBackToItsPollsWithinMinutes) {
    server.account().setListing({.pagesOverDeletedRows = true, .countsDeleted = true});
    const crypto::SecretBytes key(kDesktopKeyBytes);
    QStringList all;
    for (int i = 0; i < 2'000; ++i) {
        all << QStringLiteral("item-%1").arg(i, 4, 10, QChar(u'0'));
        server.account().putItem(sealedEnvelope(
            textItem(all.last(), time.nowSecs() - (1'999 - i) * 20, QStringLiteral("item %1").arg(i)), key));
    }
    bind(a);
    bind(b);
    run(10'000, 2'000);
    ASSERT_EQ(a.db().allRows().size(), 2'000);
    const auto pollsOnly = [&] {
        server.clearRequests();
        run(5 * kMinuteMs, 15'000);
        for (const QByteArray& device : {QByteArray("desk-a"), QByteArray("desk-b")}) {
            SCOPED_TRACE(device.toStdString());
            int pages = 0;
            for (const auto& page : server.requestsMatching(QStringLiteral("GET /tesras")))
                pages += page.headers.value("x-tesra-device") == device ? 1 : 0;
            // A poll every 45 s, and a page or two each.
            EXPECT_LT(pages, 20);
            EXPECT_LT(listedTo(server, device), 200);
        }
    };
    pollsOnly();

    for (int i = 0; i < 2'000; ++i) {
        if (i % 40 != 0) server.account().deleteItem(all[i], time.nowSecs());
    }
    server.nudge();
    run(2 * kMinuteMs, 5'000);
    ASSERT_TRUE(a.repo->capture().captureText(QStringLiteral("copied after the deletions")));
    run(8 * kMinuteMs, 5'000);
    for (Desktop* d : {&a, &b})
        EXPECT_EQ(d->db().allRows().size(), 51);
    pollsOnly();
}

// Walks of the whole account `device` began since the last clear: the first page of its kept items, asked from 0
// without a cursor.
int wholeWalksOf(const FakeAccountServer& server, const QByteArray& device) {
    int walks = 0;
    for (const auto& page : server.requestsMatching(QStringLiteral("GET /tesras"))) {
        if (page.headers.value("x-tesra-device") == device && page.queryValue(QStringLiteral("since")) == u"0" &&
            page.queryValue(QStringLiteral("promoted")) == u"1" && !page.query.hasQueryItem(QStringLiteral("cursor")))
            ++walks;
    }
    return walks;
}

class CountWithDeletedTraffic : public TwoDesktops {};

// An account whose count includes its deleted items, while desk-b deletes an item every 15 s: with each deletion the
// count rises by one against what the desktops hold. Looked for at once, that cost each desktop walks of the whole
// account within minutes; it waits an hour, while an item pushed days late meanwhile, which the count rises by
// beyond the deletions, still arrives within a minute.
TEST_F(CountWithDeletedTraffic, DeletionsTheCountKeepsAreNotLookedForAtOnce) {
    server.account().setListing({.countsDeleted = true});
    const crypto::SecretBytes key(kDesktopKeyBytes);
    QStringList held;
    for (int i = 0; i < 300; ++i) {
        held << QStringLiteral("held-%1").arg(i, 3, 10, QChar(u'0'));
        server.account().putItem(sealedEnvelope(
            textItem(held.last(), time.nowSecs() - 3 * 86'400 + i * 60, QStringLiteral("held %1").arg(i)), key));
    }
    bind(a);
    bind(b);
    run(10'000);
    ASSERT_EQ(a.db().allRows().size(), 300);

    int deleted = 0;
    const auto deleteFor = [&](qint64 ms) {
        for (qint64 at = 0; at < ms; at += 15'000) {
            const auto item = b.db().getByUid(held[deleted++]);
            ASSERT_TRUE(item);
            await(b.repo->deleteItem(*item));
            // The deletion and its nudges land before time moves on, as they would within the same second.
            ASSERT_TRUE(waitUntil([&] { return b.db().pendingCount() == 0 && idle(); }, 30'000));
            run(15'000, 5'000);
        }
    };
    server.clearRequests();
    deleteFor(20 * kMinuteMs);
    EXPECT_EQ(wholeWalksOf(server, "desk-a"), 0);
    EXPECT_EQ(wholeWalksOf(server, "desk-b"), 0);

    const QString late = QStringLiteral("changed offline three days ago");
    server.account().putItem(
        sealedEnvelope(textItem(QStringLiteral("late"), time.nowSecs() - 3 * 86'400 + 30, late), key));
    server.nudge();
    deleteFor(kMinuteMs);
    EXPECT_TRUE(byContent(a, late)) << "missed by a";
    EXPECT_TRUE(byContent(b, late)) << "missed by b";
    EXPECT_EQ(summary(a), summary(b));
    EXPECT_EQ(a.db().allRows().size(), 300 - deleted + 1);
}

} // namespace
