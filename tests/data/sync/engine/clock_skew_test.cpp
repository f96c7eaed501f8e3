// Two desktops whose clocks read an hour apart, and a third device that pushes items changed days ago: what
// each changes reaches the other within a nudge, what is deleted after an edit seen stays deleted, and items that
// reach the account late arrive however busy the desktops keep it.
#include "desktop_fixture.h"
#include "engine_fixture.h"

#include "data/sync/api/api_client.h"
#include "data/sync/push/item_envelope.h"

#include <QNetworkAccessManager>

using namespace tesra;
using namespace tesra::test;
using fake::FakeAccountServer;

namespace {

constexpr qint64 kHourMs = 3'600'000;
constexpr qint64 kDaySecs = 86'400;

// A third device pushing over the wire as the account's other clients do (a phone back online, say).
class ThirdDevice {
public:
    ThirdDevice(const FakeAccountServer& server, TimerSource& timers)
        : m_base(server.baseUrl()), m_api(m_network, timers) {}

    // Pushes the item; answers the status.
    int push(const models::Tesra& item) {
        const json::Object envelope = sealedEnvelope(item, crypto::SecretBytes(kDesktopKeyBytes));
        sync::ApiRequest put =
            sync::ApiRequest{.method = "PUT",
                             .url = sync::joinUrl(m_base, QStringLiteral("/tesra/") + sync::pathSegment(item.uid)),
                             .headers = {{"Authorization", QByteArray("Bearer ") + FakeAccountServer::kToken},
                                         {"X-Tesra-Device", "desk-c"}}}
                .withJson(envelope);
        return await(m_api.send(std::move(put))).status;
    }

private:
    QString m_base;
    QNetworkAccessManager m_network;
    sync::ApiClient m_api;
};

struct Skew {
    const char* name;
    qint64 bAheadMs;
};

std::string skewName(const testing::TestParamInfo<Skew>& info) { return info.param.name; }

void PrintTo(const Skew& skew, std::ostream* out) { *out << skew.name; }

class ClockSkewTest : public TwoDesktops, public testing::WithParamInterface<Skew> {
protected:
    ClockSkewTest() : TwoDesktops(GetParam().bAheadMs) {}
};

INSTANTIATE_TEST_SUITE_P(Clocks, ClockSkewTest,
                         testing::Values(Skew{"BAnHourAhead", kHourMs}, Skew{"BAnHourBehind", -kHourMs},
                                         Skew{"BThreeHoursBehind", -3 * kHourMs}),
                         skewName);

// The desktop whose clock is behind deletes an item three seconds after it took in the other's edit of it; the
// edit is stamped an hour after the delete's time by the clocks, but the delete came after it, as the user saw.
TEST_P(ClockSkewTest, ADeleteMadeAfterAnEditSeenHereWinsOverThatEdit) {
    Desktop& editor = GetParam().bAheadMs > 0 ? b : a;
    Desktop& deleter = GetParam().bAheadMs > 0 ? a : b;
    const Clock& editorClock = GetParam().bAheadMs > 0 ? static_cast<const Clock&>(bClock) : time;
    bind(a);
    bind(b);
    run(10'000);
    // An item both hold, from another device.
    ThirdDevice phone(server, time);
    ASSERT_EQ(phone.push(textItem(QStringLiteral("shared"), editorClock.nowSecs() - 60, QStringLiteral("shared"))),
              200);
    run(4'000, 1'000);
    ASSERT_TRUE(byContent(a, QStringLiteral("shared")) && byContent(b, QStringLiteral("shared")));

    await(editor.repo->updateMeta(*byContent(editor, QStringLiteral("shared")),
                                  {.userTags = QStringList{QStringLiteral("edited")}}));
    run(4'000, 1'000);
    const auto seen = byContent(deleter, QStringLiteral("shared"));
    ASSERT_TRUE(seen && seen->userTags.contains(QStringLiteral("edited"))) << "the edit never arrived";
    run(3'000, 1'000);
    await(deleter.repo->deleteItem(*seen));
    run(120'000, 5'000);

    EXPECT_FALSE(byContent(deleter, QStringLiteral("shared"))) << "the delete was undone here";
    EXPECT_FALSE(byContent(editor, QStringLiteral("shared"))) << "the item never left the other desktop";
    EXPECT_FALSE(server.account().item(seen->uid));
    EXPECT_TRUE(server.account().tombstones().contains(seen->uid));
    EXPECT_EQ(a.db().pendingCount() + b.db().pendingCount(), 0);
}

// Both desktops in use: each copy reaches the other with the nudge its push sends, whichever clock is ahead.
TEST_P(ClockSkewTest, EachDesktopsCapturesReachTheOtherWithinANudge) {
    bind(a);
    bind(b);
    run(10'000);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QString fromA = QStringLiteral("copied on a %1").arg(i);
        const QString fromB = QStringLiteral("copied on b %1").arg(i);
        ASSERT_TRUE(a.repo->capture().captureText(fromA));
        ASSERT_TRUE(b.repo->capture().captureText(fromB));
        run(2'000, 500);
        EXPECT_TRUE(byContent(b, fromA)) << "a's copy did not reach b";
        EXPECT_TRUE(byContent(a, fromB)) << "b's copy did not reach a";
        run(4'000, 1'000);
    }
}

// Both desktops copying every two seconds, clocks an hour apart, a third device pushing items changed three days
// before: they copy, edit each other's items and their own, delete some (after edits seen here, too), and in the
// end the two desktops and the account hold the same items, none of the deleted ones among them.
TEST_P(ClockSkewTest, BusyDesktopsWithClocksApartConvergeWithALateThirdDevice) {
    bind(a);
    bind(b);
    run(10'000);
    ThirdDevice phone(server, time);
    QStringList deleted;
    QStringList latePushed;
    const auto edit = [](Desktop& d, const QString& text, const QString& tag) {
        const auto item = byContent(d, text);
        ASSERT_TRUE(item) << text.toStdString();
        await(d.repo->updateMeta(*item, {.userTags = item->userTags + QStringList{tag}}));
    };
    // Deleted once the edit `seen` (when given) arrived here: a delete made before an edit reached this desktop may
    // rightly lose to it.
    const auto remove = [&](Desktop& d, const QString& text, const QString& seen = {}) {
        const auto item = byContent(d, text);
        ASSERT_TRUE(item) << text.toStdString();
        if (!seen.isEmpty()) {
            ASSERT_TRUE(item->userTags.contains(seen)) << "the edit never arrived";
        }
        deleted << item->uid;
        await(d.repo->deleteItem(*item));
    };
    for (int i = 0; i < 5; ++i)
        copyOnBoth();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // The third device's items, changed three days ago.
        for (int k = 0; k < 10; ++k) {
            const QString text = QStringLiteral("from the phone %1-%2").arg(round).arg(k);
            latePushed << text;
            ASSERT_EQ(phone.push(textItem(QStringLiteral("phone-%1-%2").arg(round).arg(k),
                                          time.nowSecs() - 3 * kDaySecs + round * 60 + k, text)),
                      200);
        }
        ASSERT_TRUE(a.repo->capture().captureText(QStringLiteral("a scrap %1").arg(round)));
        ASSERT_TRUE(b.repo->capture().captureText(QStringLiteral("b scrap %1").arg(round)));
        copyOnBoth();
        // Each edits its own copy and one of the other's, among them one the other deletes once it saw the edit;
        // each deletes a copy of its own.
        const int first = round * 2 + 1;
        edit(a, QStringLiteral("a copy %1").arg(first), QStringLiteral("a's own"));
        edit(a, QStringLiteral("b copy %1").arg(first), QStringLiteral("a's"));
        edit(b, QStringLiteral("b copy %1").arg(first + 1), QStringLiteral("b's own"));
        edit(b, QStringLiteral("a copy %1").arg(first + 1), QStringLiteral("b's"));
        copyOnBoth();
        copyOnBoth();
        remove(b, QStringLiteral("b copy %1").arg(first), QStringLiteral("a's"));
        remove(a, QStringLiteral("a copy %1").arg(first + 1), QStringLiteral("b's"));
        remove(a, QStringLiteral("a scrap %1").arg(round));
        remove(b, QStringLiteral("b scrap %1").arg(round));
        if (round == 3) edit(a, latePushed[7], QStringLiteral("seen late"));
        copyOnBoth();
    }
    run(180'000, 5'000);

    EXPECT_EQ(missingOn(a, latePushed), QStringList()) << "late items missing on a";
    EXPECT_EQ(missingOn(b, latePushed), QStringList()) << "late items missing on b";
    for (const Desktop* d : {&a, &b}) {
        EXPECT_EQ(d->db().pendingCount(), 0);
        EXPECT_EQ(d->db().rejectionCount(), 0);
    }
    const auto onA = summary(a);
    EXPECT_EQ(onA, summary(b));
    QStringList onServer = server.account().itemUids();
    onServer.sort();
    EXPECT_EQ(onServer, QStringList(onA.keys()));
    for (const QString& uid : std::as_const(deleted)) {
        EXPECT_FALSE(onA.contains(uid)) << "came back: " << uid.toStdString();
        EXPECT_FALSE(server.account().item(uid)) << "still on the account: " << uid.toStdString();
    }
}

std::string modeName(const testing::TestParamInfo<FakeAccountServer::NudgeMode>& info) {
    return info.param == FakeAccountServer::NudgeMode::everyDevice ? "EveryDeviceNudged" : "ThePusherNotNudged";
}

class LateItemsTest : public TwoDesktops, public testing::WithParamInterface<FakeAccountServer::NudgeMode> {};

INSTANTIATE_TEST_SUITE_P(Nudges, LateItemsTest,
                         testing::Values(FakeAccountServer::NudgeMode::everyDevice,
                                         FakeAccountServer::NudgeMode::othersOnly),
                         modeName);

// While both desktops copy every two seconds, every pass brings the other's copies: the nudges of a third device's
// pushes are not the only ones, and say nothing of how old its items are. Items it changed three days ago must
// still arrive within a minute, whether or not the server tells a device of its own pushes.
TEST_P(LateItemsTest, ItemsStampedDaysEarlierArriveWithinAMinuteWhileBothDesktopsCopy) {
    server.setNudgeMode(GetParam());
    bind(a);
    bind(b);
    run(10'000);
    for (int i = 0; i < 10; ++i)
        copyOnBoth();
    // The third device's pushes land between the desktops' copies, so every pass they nudge also brings a copy.
    ThirdDevice phone(server, time);
    QStringList late;
    for (int round = 0; round < 20; ++round) {
        copyOnBoth([&] {
            for (int k = 0; k < 15; ++k) {
                const int n = round * 15 + k;
                late << QStringLiteral("changed three days ago %1").arg(n);
                ASSERT_EQ(phone.push(textItem(QStringLiteral("late-%1").arg(n), time.nowSecs() - 3 * kDaySecs + n,
                                              late.last())),
                          200);
            }
        });
    }
    // A minute after the first of them.
    for (int i = 0; i < 10; ++i)
        copyOnBoth();
    EXPECT_EQ(missingOn(a, late), QStringList());
    EXPECT_EQ(missingOn(b, late), QStringList());
    EXPECT_TRUE(byContent(a, QStringLiteral("b copy %1").arg(copies)));
    EXPECT_TRUE(byContent(b, QStringLiteral("a copy %1").arg(copies)));
}

} // namespace
