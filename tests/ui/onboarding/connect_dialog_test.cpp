/*
 * Exercises the dialog that picks between Tesra Cloud and a self-hosted server. The fixture opens
 * it on a real navigator and hands it two callbacks, one that records the navigator's depth when
 * the cloud is chosen and one that records a self-host call, sleeps a second and returns a
 * prepared answer. Health checks go over real sockets to a loopback server, while timeouts and the
 * sleep run on a manual clock. Tests therefore pump events for the network and advance the clock
 * for the waits.
 */
#include "ui/onboarding/connect_dialog.h"

#include "app/window/shell_navigator.h"
#include "data/sync/api/api_client.h"
#include "fakes/time/manual_time.h"
#include "support/loopback_http_server.h"
#include "support/nothing_clipped.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/choice_card.h"
#include "ui/onboarding/screen_support.h"
#include "ui/settings/settings_view.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTest>

namespace tesra::ui {
namespace {

using test::enabled;
using test::press;
using test::shown;
using test::text;
using Health = ConnectDialog::Health;

// The arguments of one connect call just as the dialog passed them. The secret is empty when no
// open Advanced section supplied one.
struct SelfHostCall {
    QString url;
    QString passphrase;
    std::optional<QString> secret;
};

// Each test starts with the dialog already open on its first page, with the cloud card selected.
class ConnectDialogTest : public testing::Test {
protected:
    void SetUp() override {
        // The theme is attached to the navigator before the dialog opens, so the dialog already
        // finds it while it is being built.
        new theme::TesraTheme(&navigator, theme::TesraColors::dark());
        window.resize(560, 640);
        window.show();
        // The returned task is kept in a member, so the coroutine waiting for the dialog lives on
        // through the test.
        opened = showConnectDialog(
            navigator, api, [this] { cloudWhileShown = navigator.depth(); },
            [this](QString url, QString passphrase,
                   std::optional<QString> secret) -> QCoro::Task<std::optional<QString>> {
                // Recorded before the sleep, so a call counts as made while its answer is still
                // pending.
                calls.append({url, passphrase, secret});
                // Sleeps on the manual clock, so the dialog stays in its connecting state until a
                // test moves time by 1000 ms. The answer is read after that, which lets a test set
                // it up to the last moment.
                co_await time.sleep(std::chrono::seconds(1));
                co_return answer;
            });
        dialog = qobject_cast<ConnectDialog*>(navigator.top());
        ASSERT_NE(dialog, nullptr);
    }
    // The dialog goes while the task that waits for it still lives.
    void TearDown() override { delete navigator.top(); }

    // The tap is needed because the dialog opens with the cloud selected, and Next would then
    // close it instead of showing the form.
    void toForm() {
        test::child<ChoiceCard>(dialog, "connectServer")->tap();
        press(dialog, "connectNext");
        ASSERT_EQ(dialog->step(), 1);
    }
    void type(const char* field, const QString& value) { test::child<QLineEdit>(dialog, field)->setText(value); }
    // Presses Connect and lets the caller's connect answer.
    void connectAndAnswer() {
        press(dialog, "connectConnect");
        // Matches the one-second sleep in the connect callback exactly. The events processed next
        // let the dialog take in the answer.
        time.advance(1000);
        QCoreApplication::processEvents();
    }

    // The clock and the network manager come before the client built from them, and the window
    // before the navigator on it. Members are constructed in this order and destroyed in reverse,
    // so keep it when adding fields.
    ManualTime time;
    QNetworkAccessManager network;
    sync::ApiClient api{network, time};
    tesra::test::LoopbackHttpServer server;
    QWidget window;
    app::ShellNavigator navigator{&window};
    QCoro::Task<void> opened;
    // Not owned here. Once a test has closed the dialog it looks at the navigator instead of going
    // through this pointer.
    ConnectDialog* dialog = nullptr;
    QList<SelfHostCall> calls;
    // What the connect callback returns: a sentence keeps the form open and is shown as its error,
    // and an empty value means connected and closes the dialog.
    std::optional<QString> answer;
    // Stays unset as long as the cloud callback has not run, which is different from a recorded
    // depth of 0.
    std::optional<int> cloudWhileShown;
};

TEST(ConnectDialogAddress, IsTrimmedGivenASchemeAndStrippedOfTrailingSlashes) {
    const struct {
        const char* typed;
        std::optional<QString> sent;
    } cases[] = {
        {"192.168.1.20:8787", QStringLiteral("http://192.168.1.20:8787")},
        {"  https://vault.example.org///  ", QStringLiteral("https://vault.example.org")},
        {"http://10.0.0.2:8787/sync/", QStringLiteral("http://10.0.0.2:8787/sync")},
        {"ftp://odd", QStringLiteral("ftp://odd")},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectDialog::normalizedUrl(QString::fromLatin1(c.typed)), c.sent) << c.typed;
}

TEST_F(ConnectDialogTest, TheCloudChoiceClosesTheDialogBeforeHandingOver) {
    EXPECT_TRUE(test::child<ChoiceCard>(dialog, "connectCloud")->selected()) << "opens on Tesra Cloud";
    press(dialog, "connectNext");
    // The depth was read inside the callback, so 0 means the dialog had already left the
    // navigator. An unset value would fail as well, which covers a callback that never ran.
    EXPECT_EQ(cloudWhileShown, 0);
}

TEST_F(ConnectDialogTest, CancelClosesWithoutCallingAnything) {
    press(dialog, "connectCancel");
    EXPECT_EQ(navigator.depth(), 0);
    EXPECT_FALSE(cloudWhileShown);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ConnectDialogTest, OnlyAHealthAnswerOf200CountsAsReachable) {
    toForm();
    EXPECT_EQ(text(dialog, "connectHealth"), QStringLiteral("Not tested yet."));
    // Typed without a scheme and with slashes at the end.
    type("connectAddress", server.root().mid(7) + QStringLiteral("//"));
    const struct {
        int status;
        Health health;
        const char* line;
    } cases[] = {{200, Health::ok, "Reachable."},
                 {204, Health::bad, "Can't reach that server."},
                 {404, Health::bad, "Can't reach that server."}};
    for (const auto& c : cases) {
        server.status = c.status;
        press(dialog, "connectTest");
        // The press switches to checking at once, so this cannot pass on the result left by the
        // row before.
        ASSERT_SOON(dialog->health() != Health::checking);
        EXPECT_EQ(dialog->health(), c.health) << c.status;
        EXPECT_EQ(text(dialog, "connectHealth"), QString::fromLatin1(c.line));
    }
    ASSERT_EQ(server.requests.size(), 3);
    EXPECT_EQ(server.requests.first().path, "/health");
    EXPECT_EQ(server.requests.first().method, "GET");
    // The address may belong to a server the user has not settled on, so the check carries no
    // credentials and nothing that identifies the device or the app.
    for (const QByteArray name : {"authorization", "x-tesra-device", "x-tesra-app-version"})
        EXPECT_FALSE(server.requests.first().headers.contains(name)) << name.constData();
}

TEST_F(ConnectDialogTest, AServerSilentForSixSecondsOrNoAddressIsBad) {
    toForm();
    type("connectAddress", server.root());
    server.hold = true;
    press(dialog, "connectTest");
    EXPECT_EQ(text(dialog, "connectHealth"), QStringLiteral("Checking\u2026"));
    EXPECT_EQ(text(dialog, "connectTest"), QStringLiteral("Testing\u2026"));
    EXPECT_FALSE(enabled(dialog, "connectTest"));
    // The request must have reached the server before the clock moves, so that the six seconds are
    // measured on a check under way.
    ASSERT_SOON_EQ(server.requests.size(), 1);
    // One millisecond short of the limit the check is still open, and the single millisecond below
    // completes the 6000.
    time.advance(5999);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->health(), Health::checking);
    time.advance(1);
    ASSERT_SOON_EQ(dialog->health(), Health::bad);

    // Blanks normalise to no address, so the verdict stands right after the press without pumping
    // any events.
    type("connectAddress", QStringLiteral("   "));
    press(dialog, "connectTest");
    EXPECT_EQ(dialog->health(), Health::bad);
    EXPECT_EQ(server.requests.size(), 1) << "nothing sent without an address";
}

TEST_F(ConnectDialogTest, MissingInputsAreNamedAndNothingIsCalled) {
    toForm();
    // The address is asked for before the passphrase, so with both missing only the address is
    // named.
    press(dialog, "connectConnect");
    EXPECT_EQ(text(dialog, "connectError"), QStringLiteral("Enter your server address."));
    type("connectAddress", QStringLiteral("10.0.0.2:8787"));
    press(dialog, "connectConnect");
    EXPECT_EQ(text(dialog, "connectError"), QStringLiteral("Enter your passphrase."));
    EXPECT_TRUE(calls.isEmpty());

    // Back keeps the error; Next to the form clears it.
    press(dialog, "connectBack");
    EXPECT_EQ(dialog->step(), 0);
    test::child<ChoiceCard>(dialog, "connectServer")->tap();
    press(dialog, "connectNext");
    EXPECT_FALSE(shown(dialog, "connectError"));
    EXPECT_EQ(text(dialog, "connectAddress"), QStringLiteral("10.0.0.2:8787")) << "fields kept";
}

TEST_F(ConnectDialogTest, TheCallerGetsTheNormalisedAddressTheUntrimmedPassphraseAndAnOpenSecretOnly) {
    toForm();
    type("connectAddress", QStringLiteral(" 192.168.1.20:8787/ "));
    // Three blanks are a valid passphrase. Only an empty field counts as missing, and trimming
    // would change the key material the user chose.
    type("connectPassphrase", QStringLiteral("   "));
    // A secret typed under Advanced, then hidden again, is not sent.
    press(dialog, "connectAdvanced");
    type("connectSecret", QStringLiteral("  s3cret  "));
    press(dialog, "connectAdvanced");
    answer = QStringLiteral("Wrong passphrase for this account.");
    press(dialog, "connectConnect");
    EXPECT_EQ(text(dialog, "connectConnect"), QStringLiteral("Connecting\u2026"));
    EXPECT_FALSE(enabled(dialog, "connectConnect"));
    EXPECT_FALSE(enabled(dialog, "connectBack"));
    time.advance(1000);
    ASSERT_SOON_EQ(text(dialog, "connectError"), QStringLiteral("Wrong passphrase for this account."));
    EXPECT_TRUE(enabled(dialog, "connectConnect"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].url, QStringLiteral("http://192.168.1.20:8787"));
    EXPECT_EQ(calls[0].passphrase, QStringLiteral("   "));
    EXPECT_EQ(calls[0].secret, std::nullopt);

    // Opening Advanced again brings back the secret typed earlier. This time it is sent, without
    // its outer blanks, unlike the passphrase.
    press(dialog, "connectAdvanced");
    answer.reset();
    connectAndAnswer();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].secret, QStringLiteral("s3cret"));
    ASSERT_SOON_EQ(navigator.depth(), 0);
}

// Opened from Settings, the dialog sits in the settings window; each page it changes to, and each line the form
// gains, is seen whole there.
TEST_F(ConnectDialogTest, EveryPageAndLineIsSeenWholeInTheSettingsWindow) {
    // The size comes from the settings window's own constants, so a change there is tested here
    // without further edits.
    window.resize(settings::SettingsView::kWidth, settings::SettingsView::kHeight);
    QCoreApplication::processEvents();
    const auto seenWhole = [this](const char* what) {
        SCOPED_TRACE(what);
        // Pages and new lines change the layout through posted requests. They are delivered first,
        // so the measurement sees final positions and not those of the page before.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        tesra::test::expectSeenWhole(&window, dialog);
    };
    seenWhole("the chooser");
    toForm();
    seenWhole("the form");
    press(dialog, "connectAdvanced");
    seenWhole("the form with Advanced open");
    type("connectAddress", QStringLiteral("10.0.0.2:8787"));
    type("connectPassphrase", QStringLiteral("orbit lantern meadow 42"));
    // Long enough to wrap, and shown while Advanced is still open, so the form has to find room
    // for both.
    answer = QStringLiteral("Couldn't reach that server. Check the address and that it's running.");
    connectAndAnswer();
    ASSERT_SOON(shown(dialog, "connectError"));
    seenWhole("the form with a sentence that wraps");
    press(dialog, "connectBack");
    seenWhole("back on the chooser");
}

TEST_F(ConnectDialogTest, AnAnswerAfterTheDialogClosedIsDropped) {
    toForm();
    type("connectAddress", QStringLiteral("10.0.0.2"));
    type("connectPassphrase", QStringLiteral("pass"));
    answer = QStringLiteral("Server refused.");
    press(dialog, "connectConnect");
    // Closes while the callback is still asleep. Its sentence arrives a second later on the manual
    // clock, when there is no form left to show it.
    dialog->close();
    time.advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.size(), 1);
    EXPECT_EQ(navigator.depth(), 0);
}

} // namespace
} // namespace tesra::ui
