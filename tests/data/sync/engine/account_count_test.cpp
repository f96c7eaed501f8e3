// The account's count of its items is a hint: one that is off, wanders, or counts deleted items must not cost the
// desktops a walk of the whole account again and again, and a desktop whose clock runs hours behind must not cost
// the other one such a walk for each of its copies.
#include "desktop_fixture.h"
#include "engine_fixture.h"

using namespace tesra;
using namespace tesra::test;
using fake::FakeAccount;
using fake::FakeAccountServer;

namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kHourMs = 60 * kMinuteMs;

// When each device began a walk of the whole account, on the test's clock: the first page of its kept items, asked
// from 0 without a cursor.
class WholeWalks {
public:
    WholeWalks(FakeAccountServer& server, const Clock& clock) {
        QObject::connect(&server, &FakeAccountServer::requestRecorded, &m_context, [this, &server, &clock] {
            const QList<FakeAccountServer::Recorded> requests = server.requests();
            if (requests.isEmpty()) return;
            const FakeAccountServer::Recorded& page = requests.last();
            if (page.method == "GET" && page.path == "/tesras" && page.queryValue(QStringLiteral("since")) == u"0" &&
                page.queryValue(QStringLiteral("promoted")) == u"1" &&
                !page.query.hasQueryItem(QStringLiteral("cursor")))
                m_starts[page.headers.value("x-tesra-device")] << clock.nowMs();
        });
    }

    // After the binding's walk and the first one after it, at most one an hour.
    void expectAtMostOneAnHourAfterTheFirst(const QByteArray& device) const {
        SCOPED_TRACE(device.toStdString());
        const QList<qint64> starts = m_starts.value(device);
        ASSERT_FALSE(starts.isEmpty()) << "the binding walks the whole account";
        for (qsizetype i = 3; i < starts.size(); ++i)
            EXPECT_GE(starts[i] - starts[i - 1], kHourMs) << "whole walks at " << (starts[i - 1] - starts[0]) / 1'000
                                                          << " s and " << (starts[i] - starts[0]) / 1'000 << " s";
    }

private:
    QObject m_context; // the connection ends with this
    QHash<QByteArray, QList<qint64>> m_starts;
};

struct Listing {
    const char* name;
    FakeAccount::Listing listing;
};

void PrintTo(const Listing& listing, std::ostream* out) { *out << listing.name; }

std::string listingName(const testing::TestParamInfo<Listing>& info) { return info.param.name; }

class CountHintTest : public TwoDesktops, public testing::WithParamInterface<Listing> {};

INSTANTIATE_TEST_SUITE_P(Counts, CountHintTest,
                         testing::Values(Listing{"FiveTooHigh", {.countOffset = 5}},
                                         Listing{"OffByUpToThreeAtRandom", {.countNoise = 3}},
                                         Listing{"CountingDeletedItems", {.countsDeleted = true}}),
                         listingName);

// An hour and ten minutes of use: one desktop deletes an item every 15 s, the other copies every minute. Both end
// with what the account holds, and each walked the whole account on binding and, after the first walk the count
// asked for, at most once an hour after the first.
TEST_P(CountHintTest, ACountThatDoesNotMatchTheListCostsAtMostOneWholeWalkAnHour) {
    server.account().setListing(GetParam().listing);
    const WholeWalks walks(server, time);
    const crypto::SecretBytes key(kDesktopKeyBytes);
    const qint64 start = time.nowSecs();
    QStringList held;
    for (int i = 0; i < 300; ++i) {
        held << QStringLiteral("held-%1").arg(i, 3, 10, QChar(u'0'));
        server.account().putItem(
            sealedEnvelope(textItem(held.last(), start - 3 * 86'400 + i * 60, QStringLiteral("held %1").arg(i)), key));
    }
    bind(a);
    bind(b);
    run(10'000);
    ASSERT_EQ(a.db().allRows().size(), 300);
    ASSERT_EQ(b.db().allRows().size(), 300);

    int deleted = 0;
    for (qint64 at = 0; at < 70 * kMinuteMs; at += 15'000) {
        const auto item = b.db().getByUid(held[deleted]);
        ASSERT_TRUE(item) << held[deleted].toStdString();
        await(b.repo->deleteItem(*item));
        ++deleted;
        if (at % kMinuteMs == 0) {
            ASSERT_TRUE(a.repo->capture().captureText(QStringLiteral("copied at minute %1").arg(at / kMinuteMs)));
        }
        // The changes and the nudges they send land before time moves on, as they would within the same second.
        ASSERT_TRUE(
            waitUntil([&] { return a.db().pendingCount() == 0 && b.db().pendingCount() == 0 && idle(); }, 30'000));
        run(15'000, 15'000);
    }
    run(2 * kMinuteMs, 15'000);

    const auto onA = summary(a);
    EXPECT_EQ(onA, summary(b));
    EXPECT_EQ(onA.size(), 300 - deleted + 70);
    QStringList onServer = server.account().itemUids();
    onServer.sort();
    EXPECT_EQ(onServer, QStringList(onA.keys()));
    walks.expectAtMostOneAnHourAfterTheFirst("desk-a");
    walks.expectAtMostOneAnHourAfterTheFirst("desk-b");
}

// A desktop whose clock runs three hours behind (a wrong time zone) stamps its copies further back than the other
// desktop's walks reach and than a clock lag is believed from a walk that reached further: only a walk of the whole
// account finds them. What it found there is learned, and that desktop's next copies come without another.
TEST(ClockHoursBehindTest, ADesktopThreeHoursBehindCostsTheOtherOneWholeWalkNotOneACopy) {
    ManualTime time;
    OffsetClock behind(time, -3 * kHourMs);
    FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};
    const WholeWalks walks(server, time);
    Desktop a{time, QStringLiteral("desk-a")};
    Desktop b{behind, time, QStringLiteral("desk-b")};
    const auto idle = [&] {
        return a.engine().idle() && b.engine().idle() && server.nudgesUnread() == 0 && a.engine().socketSettled() &&
               b.engine().socketSettled();
    };
    const auto run = [&](qint64 ms, qint64 step) {
        for (qint64 done = 0; done < ms; done += step) {
            time.advance(std::min(step, ms - done));
            ASSERT_TRUE(waitUntil(idle, 120'000)) << "a sync step never ended";
        }
    };
    bindTo(a, server);
    bindTo(b, server);
    run(10'000, 2'000);
    QStringList fromA, fromB;
    for (int i = 0; i < 70; ++i) {
        fromA << QStringLiteral("a copy %1").arg(i);
        fromB << QStringLiteral("b copy %1").arg(i);
        ASSERT_TRUE(a.repo->capture().captureText(fromA.last()));
        ASSERT_TRUE(b.repo->capture().captureText(fromB.last()));
        // Both pushes and the nudges they send land before time moves on, as they would within the same second.
        ASSERT_TRUE(
            waitUntil([&] { return a.db().pendingCount() == 0 && b.db().pendingCount() == 0 && idle(); }, 30'000));
        run(kMinuteMs, 15'000);
    }
    for (const QString& text : std::as_const(fromB))
        EXPECT_TRUE(byContent(a, text)) << text.toStdString();
    for (const QString& text : std::as_const(fromA))
        EXPECT_TRUE(byContent(b, text)) << text.toStdString();
    EXPECT_EQ(summary(a), summary(b));
    walks.expectAtMostOneAnHourAfterTheFirst("desk-a");
    walks.expectAtMostOneAnHourAfterTheFirst("desk-b");
}

} // namespace
