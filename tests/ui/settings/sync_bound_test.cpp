/*
 * Drives the sync pane of the settings window while its repository is bound to a fake account
 * server, and checks both what the pane shows and what its buttons cause. A test binds first,
 * through connectHosted or connectOwn, which return after waiting for the engine to settle, and
 * only then opens the window. Widgets are found by object name. Questions the pane asks land in
 * the fixture's asked list and are answered by confirmAnswer, so that flag must be set before the
 * click. The servers' request logs show what reached the network.
 */
#include "data/account/account_endpoints.h"
#include "data/account/binding/account_binding.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"
#include "ui/settings/qr_code_view.h"
#include "ui/settings/sync_pane.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include "data/repo/capture/capture_pipeline.h"
#include "settings_fixture.h"
#include "support/fake_account/fake_account_server.h"

#include <algorithm>

namespace tesra::ui::settings {
namespace {

const QString kEmail = QStringLiteral("ann@example.com");
const QString kPassword = QStringLiteral("pw-123456");
const QString kPassphrase = QStringLiteral("correct horse battery staple");

// The Sync and account pane over a repository bound to the fake account service on 127.0.0.1: hosted (the
// account API under "/api", sign-in at the server's root) or self-hosted (a second server under "/own").
class SyncPaneBound : public SettingsFixture {
protected:
    fake::FakeAccountServer hosted{{.basePath = QStringLiteral("/api"), .clock = &time}};
    fake::FakeAccountServer own{{.basePath = QStringLiteral("/own"), .clock = &time}};
    // Raised by the callbacks openBound hands to the window; a window opened with plain open({})
    // leaves both at 0.
    int disconnects = 0;
    int switches = 0;

    // Only the hosted server is wired in here; the self-hosted one needs no endpoint, since
    // connectSelfHost is given its address directly. The two page links use the reserved .test
    // domain, which resolves to no real site.
    void adjust(repo::LocalDeskRepoDeps& deps) override {
        deps.endpoints =
            account::AccountEndpoints{.apiBase = hosted.baseUrl() + u'/',
                                      .auth = {.base = hosted.root(),
                                               .publishableKey = QString::fromLatin1(fake::FakeAuth::kPublishableKey),
                                               .passwordResetPage = QStringLiteral("https://tesra.test/reset")},
                                      .webPairingPage = QStringLiteral("https://tesra.test/pair")};
    }
    // The window and the repository go before the servers they talk to.
    void TearDown() override {
        // Members of this class are destroyed before those of its base, so without the explicit
        // reset the repository would still be alive while hosted and own are torn down.
        SettingsFixture::TearDown();
        repo.reset();
    }

    // The user has to exist on the server before connectSupabase signs in with the same email and
    // password.
    void connectHosted() {
        hosted.withAuth([](fake::FakeAuth& auth) { return auth.addUser(kEmail, kPassword); });
        test::await(repo->accounts().binding().connectSupabase(kEmail, kPassword, kPassphrase));
        waitSettled();
    }
    void connectOwn() {
        test::await(repo->accounts().binding().connectSelfHost(own.baseUrl(), kPassphrase, QString()));
        waitSettled();
    }
    // The first pull done, the socket connected and nothing running.
    void waitSettled() {
        const sync::SyncEngine& engine = repo->syncEngine();
        // The three conditions are tested together in one predicate, so they must hold at the same
        // moment; qWaitFor keeps the event loop running meanwhile, for at most 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return engine.socketConnected() && engine.cursors().lastPullAt > 0 && engine.idle(); }, 10'000));
    }
    // Holds every stored item for another account, as a sign-in to a different account does.
    void holdEverything() {
        // The hold is written straight to the database, so the repository's count is refreshed by
        // hand, and before changed() is emitted, so that a pane reacting to the signal finds the
        // new number.
        repo->db()->holdAll(QStringLiteral("legacy:old-scope"));
        repo->refreshHeldCount();
        Q_EMIT repo->changed();
        settle();
    }
    void openBound() {
        open({.onDisconnect = [this] { ++disconnects; }, .onSwitchAccount = [this] { ++switches; }},
             SettingsView::sync);
    }

    [[nodiscard]] QString text(const char* name) const {
        return find<widgets::TextLabel>(QString::fromLatin1(name))->text();
    }
    [[nodiscard]] bool shown(const char* name) const { return find(QString::fromLatin1(name))->isVisible(); }
    void press(const char* name) { QTest::mouseClick(find(QString::fromLatin1(name)), Qt::LeftButton); }
};

TEST_F(SyncPaneBound, HostedShowsTheAccountAndItsActions) {
    connectHosted();
    open({}, SettingsView::sync);
    EXPECT_EQ(text("syncTitle"), "Connected, end-to-end encrypted");
    EXPECT_EQ(text("syncCaption"), kEmail + " \u00b7 Last synced just now \u00b7 syncs automatically.");
    for (const char* name : {"syncNow", "disconnect", "devicesRow", "securityRow"})
        EXPECT_TRUE(shown(name)) << name;
    for (const char* name : {"connect", "switchAccount", "qrRow", "heldRow"})
        EXPECT_FALSE(shown(name)) << name;
    EXPECT_FALSE(find<widgets::GhostButton>(QStringLiteral("disconnect"))->hasHandler())
        << "without the shell's disconnect the button is shown disabled";

    // The callbacks are passed in when the window opens, so seeing the pane with them takes a new
    // window; the account binding lives in the repository and carries over.
    window.reset();
    openBound();
    EXPECT_TRUE(shown("switchAccount"));
    const struct {
        const char* button;
        const char* title;
        // A pointer, so that the loop reads the counter as it stands after each click: 0 once
        // declined, 1 once confirmed.
        const int* calls;
    } confirms[] = {{"disconnect", "Disconnect this computer?", &disconnects},
                    {"switchAccount", "Switch account?", &switches}};
    for (const auto& c : confirms) {
        SCOPED_TRACE(c.button);
        confirmAnswer = false;
        press(c.button);
        // The check is polled, possibly before a question has arrived, and last() on an empty list
        // is not allowed, hence the fallback to an empty title. In the second round the list still
        // holds the confirmed disconnect question, so waiting for the title rather than for a size
        // is what tells the new question apart.
        QTRY_COMPARE(asked.size() > 0 ? asked.last().title : QString(), QString::fromLatin1(c.title));
        EXPECT_EQ(*c.calls, 0) << "declined";
        asked.clear();
        confirmAnswer = true;
        press(c.button);
        QTRY_COMPARE(*c.calls, 1);
    }

    // Connecting has already pulled, so the count before the click is the baseline and only growth
    // beyond it proves that the button synced.
    const qsizetype pulls = hosted.requestsMatching(QStringLiteral("GET /tesras.*")).size();
    press("syncNow");
    // Read straight after the click, without polling: the busy label and the missing handler must
    // be there at once, so that a second click has nothing to start.
    EXPECT_EQ(find<widgets::GhostButton>(QStringLiteral("syncNow"))->options().label, "Syncing\u2026");
    EXPECT_FALSE(find<widgets::GhostButton>(QStringLiteral("syncNow"))->hasHandler());
    QTRY_COMPARE_WITH_TIMEOUT(find<widgets::GhostButton>(QStringLiteral("syncNow"))->options().label, "Sync now",
                              10'000);
    EXPECT_GT(hosted.requestsMatching(QStringLiteral("GET /tesras.*")).size(), pulls);
}

TEST_F(SyncPaneBound, SelfHostedNamesTheServerAndShowsItsQr) {
    connectOwn();
    openBound();
    const QString url = *repo->syncEngine().syncUrl();
    const QString hostPort = QStringLiteral("127.0.0.1:") + QString::number(QUrl(url).port());
    EXPECT_EQ(text("syncTitle"), "Connected to your own server, end-to-end encrypted");
    EXPECT_EQ(text("syncCaption"), hostPort + " \u00b7 Last synced just now \u00b7 syncs automatically.");
    EXPECT_FALSE(shown("switchAccount")) << "a self-hosted binding has no account to switch";
    for (const char* name : {"syncNow", "disconnect", "devicesRow", "qrRow", "securityRow"})
        EXPECT_TRUE(shown(name)) << name;

    press("qrRowOpen");
    ASSERT_EQ(dialogs.size(), 1);
    QWidget* card = dialogs.first();
    EXPECT_TRUE(std::ranges::any_of(card->findChildren<widgets::TextLabel*>(), [&](const widgets::TextLabel* label) {
        return label->text() == url;
    })) << "the card shows the server's address";
    // Without a link builder the code carries the address itself.
    EXPECT_EQ(card->findChild<QrCodeView*>(QStringLiteral("qrCode"))->modules(), QrCodeView(url, 220).modules());
    QTest::mouseClick(card->findChild<QWidget*>(QStringLiteral("qrDone")), Qt::LeftButton);
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(SyncPaneBound, HeldItemsOfferFirstThenStayTuckedAwayUntilUploadedOrDeleted) {
    connectHosted();
    repo->capture().captureText(QStringLiteral("from the other account"));
    repo->capture().captureText(QStringLiteral("also from it"));
    // Both captures must have been uploaded before they are held, or their first uploads could be
    // mixed up with those counted after the release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo->db()->pendingCount() == 0 && repo->syncEngine().idle(); }, 10'000));
    holdEverything();
    openBound();

    // The open offer.
    EXPECT_TRUE(shown("heldRow"));
    EXPECT_EQ(text("heldTitle"), "Items from before this sign-in");
    EXPECT_EQ(text("heldText"), SyncPane::heldText(2, true));
    for (const auto& [name, visible] : {std::pair{"uploadAllPrimary", true}, std::pair{"uploadAll", false},
                                        std::pair{"keepTucked", true}, std::pair{"deleteHeld", true}})
        EXPECT_EQ(shown(name), visible) << name;

    // Dismissed: the items stay held and the row keeps two buttons.
    press("keepTucked");
    // Dismissing the offer is kept as a preference and changes only how the row looks; the held
    // count stays at 2.
    EXPECT_TRUE(repo->prefs().mergeOfferDismissed);
    EXPECT_EQ(repo->heldCount(), 2);
    EXPECT_EQ(text("heldTitle"), "Tucked-away items");
    EXPECT_EQ(text("heldText"), SyncPane::heldText(2, false));
    for (const auto& [name, visible] : {std::pair{"uploadAllPrimary", false}, std::pair{"uploadAll", true},
                                        std::pair{"keepTucked", false}, std::pair{"deleteHeld", true}})
        EXPECT_EQ(shown(name), visible) << name;

    // Upload: declined changes nothing; confirmed releases the items into this account.
    confirmAnswer = false;
    press("uploadAll");
    QTRY_COMPARE(asked.size(), 1);
    EXPECT_EQ(asked.last().title, "Upload 2 items?");
    EXPECT_TRUE(asked.last().body.contains("upload to " + kEmail + ", counting against its storage"));
    EXPECT_EQ(repo->heldCount(), 2);
    // Taken after the declined question, so it covers the uploads made so far. With one PUT for
    // each capture it is 2, and the release must bring it to 4.
    const qsizetype pushes = hosted.requestsMatching(QStringLiteral("PUT /tesra/.*")).size();
    confirmAnswer = true;
    press("uploadAll");
    QTRY_VERIFY_WITH_TIMEOUT(!shown("heldRow"), 10'000);
    EXPECT_EQ(repo->heldCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(hosted.requestsMatching(QStringLiteral("PUT /tesra/.*")).size(), pushes + 2, 10'000);

    // Delete: erased on this device only.
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo->db()->pendingCount() == 0 && repo->syncEngine().idle(); }, 10'000));
    holdEverything();
    ASSERT_TRUE(shown("heldRow"));
    // Both records start afresh: the DELETE check below then covers this deletion alone, and
    // waiting for one question is not confused by the two upload questions. confirmAnswer is still
    // true, so the deletion goes ahead.
    hosted.clearRequests();
    asked.clear();
    press("deleteHeld");
    QTRY_COMPARE(asked.size(), 1);
    EXPECT_EQ(asked.last().title, "Delete 2 items from this device?");
    EXPECT_TRUE(asked.last().danger);
    QTRY_VERIFY(!shown("heldRow"));
    // The row disappearing is not enough: the item's content must be gone from the local database
    // too.
    EXPECT_FALSE(repo->db()->uidByContent(QStringLiteral("from the other account")));
    EXPECT_TRUE(hosted.requestsMatching(QStringLiteral("DELETE .*")).isEmpty()) << "nothing is deleted remotely";
}

} // namespace
} // namespace tesra::ui::settings
