// The pair in use through what the account's wire allows: clocks an hour apart while a third device's items changed
// days ago come in, pages that bring nothing but a cursor, counts that are off, pauses asked for with "Retry-After",
// and a long outage. Through each, every change reaches both desktops, and once it is over each desktop is back to
// its polls: a pass that keeps asking again, or lists again what it holds, costs the server at every poll.
#include "desktop_fixture.h"
#include "engine_fixture.h"

using namespace tesra;
using namespace tesra::test;
using fake::FakeAccount;
using fake::FakeAccountServer;
using fake::Fault;

namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDaySecs = 86'400;

const QList<QByteArray> kDesks{"desk-a", "desk-b"};

// What `device` cost the account since the last clear.
struct Traffic {
    int requests = 0;
    int pages = 0;  // item pages
    int listed = 0; // entries of item pages and tombstone lists
};

Traffic trafficOf(const FakeAccountServer& server, const QByteArray& device) {
    Traffic traffic{.listed = listedTo(server, device)};
    for (const auto& request : server.requests()) {
        if (request.headers.value("x-tesra-device") != device) continue;
        ++traffic.requests;
        if (request.method == "GET" && request.path == "/tesras") ++traffic.pages;
    }
    return traffic;
}

// The pair, and a third device whose items reach the account days after they were changed.
class PairTraffic : public TwoDesktops {
protected:
    explicit PairTraffic(qint64 bAheadMs = 0) : TwoDesktops(bAheadMs) {}

    // Items the third device changed three days ago, put on the account as its pushes would, and the nudge they
    // send.
    void putOldItems(int count) {
        const crypto::SecretBytes key(kDesktopKeyBytes);
        for (int i = 0; i < count; ++i) {
            const int n = int(old.size());
            old << QStringLiteral("changed three days ago %1").arg(n);
            server.account().putItem(sealedEnvelope(
                textItem(QStringLiteral("old-%1").arg(n), time.nowSecs() - 3 * kDaySecs + n, old.last()), key));
        }
        server.nudge();
    }

    // Both desktops copy every 20 s for `ms`; `each` runs with each round's copies, given the round.
    void copyFor(qint64 ms, const std::function<void(int)>& each = {}) {
        for (int round = 0; qint64(round) * 20'000 < ms; ++round) {
            copyOnBoth([&] {
                fromA << QStringLiteral("a copy %1").arg(copies);
                fromB << QStringLiteral("b copy %1").arg(copies);
                if (each) each(round);
            });
            run(18'000, 6'000);
        }
    }

    // Every copy reached the other desktop, every item of the third device reached both, nothing is left queued,
    // and both hold what the account holds.
    void expectEverythingArrived() {
        EXPECT_EQ(missingOn(a, fromB).join(u", "), QString()) << "b's copies missing on a";
        EXPECT_EQ(missingOn(b, fromA).join(u", "), QString()) << "a's copies missing on b";
        EXPECT_EQ(missingOn(a, old).join(u", "), QString()) << "old items missing on a";
        EXPECT_EQ(missingOn(b, old).join(u", "), QString()) << "old items missing on b";
        for (const Desktop* d : {&a, &b})
            EXPECT_EQ(d->db().pendingCount(), 0);
        const auto onA = summary(a);
        EXPECT_EQ(onA, summary(b));
        QStringList onServer = server.account().itemUids();
        onServer.sort();
        EXPECT_EQ(onServer, QStringList(onA.keys()));
    }

    // Five quiet minutes with the socket up: a poll every 45 s, each a page or two and the rest of its pass. They
    // begin once the deletions are older than the overlap: until then each poll asks for the tombstones from their
    // cursor, the newest second's included.
    void expectBackToItsPolls() {
        EXPECT_TRUE(a.engine().socketConnected() && b.engine().socketConnected()) << "a socket did not come back";
        const qint64 deletionsSettle = deletedAtMs + (sync::SyncEngine::kPullOverlapSecs + 60) * 1'000;
        if (time.nowMs() < deletionsSettle) run(deletionsSettle - time.nowMs(), 15'000);
        server.clearRequests();
        run(5 * kMinuteMs, 15'000);
        for (const QByteArray& device : kDesks) {
            SCOPED_TRACE(device.toStdString());
            const Traffic quiet = trafficOf(server, device);
            EXPECT_LT(quiet.pages, 20);
            EXPECT_LT(quiet.requests, 80);
            EXPECT_LT(quiet.listed, 200);
        }
    }

    QStringList fromA, fromB, old;
    qint64 deletedAtMs = 0; // when the third device deleted most of the account
};

struct Skew {
    const char* name;
    qint64 bAheadMs;
};

void PrintTo(const Skew& skew, std::ostream* out) { *out << skew.name; }

class ClocksApartTraffic : public PairTraffic, public testing::WithParamInterface<Skew> {
protected:
    ClocksApartTraffic() : PairTraffic(GetParam().bAheadMs) {}
};

INSTANTIATE_TEST_SUITE_P(Clocks, ClocksApartTraffic,
                         testing::Values(Skew{"BAnHourAhead", kHourMs}, Skew{"BAnHourBehind", -kHourMs}),
                         [](const testing::TestParamInfo<Skew>& info) { return std::string(info.param.name); });

// Six minutes of copies every 20 s on both desktops, while 300 items the third device changed three days ago come
// in batches over three of them.
TEST_P(ClocksApartTraffic, EveryCopyAndEveryOldItemArrivesWithoutAStorm) {
    bind(a);
    bind(b);
    run(10'000);
    server.clearRequests();
    copyFor(6 * kMinuteMs, [&](int round) {
        if (round >= 3 && round < 13) putOldItems(30);
    });
    EXPECT_EQ(missingOn(a, old).join(u", "), QString()) << "on a two minutes after the last";
    EXPECT_EQ(missingOn(b, old).join(u", "), QString()) << "on b two minutes after the last";
    run(3 * kMinuteMs, 15'000);
    expectEverythingArrived();
    for (const QByteArray& device : kDesks) {
        SCOPED_TRACE(device.toStdString());
        const Traffic busy = trafficOf(server, device);
        // About 250 requests listing 2,000 entries: each old item once or twice over. A walk of the whole account at
        // every nudge and poll lists some 15,000.
        EXPECT_LT(busy.requests, 700);
        EXPECT_LT(busy.listed, 6'000);
    }
    expectBackToItsPolls();
}

// How the account behaves for a while: how it lists and counts, and a fault it answers every request with, the
// socket's upgrades included.
struct Behaviour {
    const char* name;
    FakeAccount::Listing listing;
    std::optional<Fault> fault;
    qint64 lastsMs;
    int deleted;     // of the account's 400 items, by the third device as the behaviour begins
    int maxRequests; // per desktop while it lasts
};

void PrintTo(const Behaviour& behaviour, std::ostream* out) { *out << behaviour.name; }

class WireBehaviourTest : public PairTraffic, public testing::WithParamInterface<Behaviour> {};

// Requests measured while it lasted: about 150 a desktop in five busy minutes, 200 when pages bring nothing but a
// cursor; 10 a desktop in two minutes of 429, 15 in ten of 503 held by "Retry-After"; 180 in half an hour of 503.
INSTANTIATE_TEST_SUITE_P(
    Server, WireBehaviourTest,
    testing::Values(
        Behaviour{"EmptyPagesWithCursors", {.pagesOverDeletedRows = true}, std::nullopt, 5 * kMinuteMs, 360, 500},
        Behaviour{"CountFiveTooFew", {.countOffset = -5}, std::nullopt, 5 * kMinuteMs, 360, 500},
        Behaviour{"CountFortyTooMany", {.countOffset = 40}, std::nullopt, 5 * kMinuteMs, 360, 500},
        Behaviour{"Busy429RetryAfter30s", {}, Fault{.status = 429, .retryAfter = "30"}, 2 * kMinuteMs, 360, 40},
        Behaviour{"Down503RetryAfter120s", {}, Fault{.status = 503, .retryAfter = "120"}, 10 * kMinuteMs, 360, 60},
        Behaviour{"Down503ForHalfAnHour", {}, Fault{.status = 503}, 30 * kMinuteMs, 360, 500}),
    [](const testing::TestParamInfo<Behaviour>& info) { return std::string(info.param.name); });

// An account of 400 items the pair holds. As the behaviour begins, the third device deletes most of them at once;
// while it lasts, both desktops copy every 20 s and the third device's items changed days ago come in; after it, all
// of it is on both desktops within three minutes and the pair is back to its polls.
TEST_P(WireBehaviourTest, EverythingArrivesAndThePairIsBackToItsPolls) {
    const Behaviour& c = GetParam();
    const crypto::SecretBytes key(kDesktopKeyBytes);
    QStringList held;
    for (int i = 0; i < 400; ++i) {
        held << QStringLiteral("held-%1").arg(i, 3, 10, QChar(u'0'));
        server.account().putItem(sealedEnvelope(
            textItem(held.last(), time.nowSecs() - 2 * kDaySecs + i * 60, QStringLiteral("held %1").arg(i)), key));
    }
    bind(a);
    bind(b);
    run(10'000);
    ASSERT_EQ(a.db().allRows().size(), 400);
    ASSERT_EQ(b.db().allRows().size(), 400);
    // A binding queues every item after its first pull, the pulled ones too: those pushes land before anything is
    // counted.
    ASSERT_TRUE(waitUntil(
        [&] { return server.requestsMatching(QStringLiteral("PUT /tesra/held-.*")).size() == 800 && idle(); }, 60'000));

    server.account().setListing(c.listing);
    if (c.fault) {
        server.addFault(QStringLiteral(".*"), *c.fault, -1);
        server.dropSockets();
    }
    for (int i = 0; i < c.deleted; ++i)
        server.account().deleteItem(held[i], time.nowSecs());
    deletedAtMs = time.nowMs();
    server.nudge();
    server.clearRequests();
    copyFor(c.lastsMs, [&](int round) {
        if (round % 3 == 1) putOldItems(20);
    });
    for (const QByteArray& device : kDesks) {
        SCOPED_TRACE(device.toStdString());
        EXPECT_LT(trafficOf(server, device).requests, c.maxRequests);
    }

    server.clearFaults();
    run(3 * kMinuteMs, 15'000);
    expectEverythingArrived();
    for (const Desktop* d : {&a, &b})
        EXPECT_EQ(d->db().allRows().size(), 400 - c.deleted + fromA.size() + fromB.size() + old.size());
    expectBackToItsPolls();
}

} // namespace
