/*
 * Drives the devices screen against a fake account server through listing, registering, renaming,
 * removing and closing in mid-call. A table test checks the row text and the version comparison
 * with no screen at all. The fixture seeds one phone on the server, pushes the screen onto a
 * navigator and turns its callbacks into counters and stored values. An action goes from a button,
 * through a prompt or dialog where there is one, to the server; the tests then wait for the rows
 * to change and count the requests that arrived. The calls are coroutines, so a test waits for a
 * row before it touches it.
 */
#include "ui/onboarding/devices_screen.h"

#include "app/window/shell_navigator.h"
#include "data/account/account_fixture.h"
#include "data/account/devices/device_id_source.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/drill_row.h"
#include "ui/onboarding/screen_support.h"

#include <QCoroSignal>
#include <QLineEdit>

namespace tesra::ui {
namespace {

using account::DeviceEntry;
using test::press;
using test::shown;
using test::text;

const QString kToken = QString::fromLatin1(fake::FakeAccountServer::kToken);
const QString kHere = QStringLiteral("3f1c2a9e-0d4b-4c61-9a57-2b8e6f0c4d11");

class HereId final : public account::DeviceIdSource {
public:
    QCoro::Task<std::optional<QString>> deviceId() override {
        std::optional<QString> id = kHere;
        co_return id;
    }
};

// The cases sit on the edges. An age of 89 seconds still reads "just now", while 90 gives 90 / 60
// = 1 whole minute, "1m"; 7200 seconds gives "2h". An empty platform, a missing time or a missing
// version drops out together with its separator. "1.4" counts as equal to "1.4.0", and a newer
// "2.0.0" is not outdated. For this device the entry's own 1.2.0 gives way to the 1.4.0 passed in,
// so it can't be outdated.
TEST(DeviceMeta, JoinsWhatIsKnownAndTakesThisApplicationsVersionForThisDevice) {
    const qint64 now = 1'800'000'000;
    const std::optional<QString> version = QStringLiteral("1.4.0");
    const struct {
        DeviceEntry entry;
        const char* meta;
        bool outdated;
    } cases[] = {
        {{.label = "Studio", .platform = "macos", .lastSeenAt = now - 89, .appVersion = "1.3.9"},
         "macos \u00b7 seen just now \u00b7 v1.3.9",
         true},
        {{.label = "Studio", .platform = "macos", .lastSeenAt = now - 90, .appVersion = "1.4"},
         "macos \u00b7 seen 1m \u00b7 v1.4",
         false},
        {{.label = "Here", .platform = "linux", .appVersion = "1.2.0", .thisDevice = true},
         "This device \u00b7 linux \u00b7 v1.4.0",
         false},
        {{.label = "Odd", .platform = "", .lastSeenAt = now - 7200}, "seen 2h", false},
        {{.label = "New", .platform = "ios", .appVersion = "2.0.0"}, "ios \u00b7 v2.0.0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DevicesScreen::deviceMeta(c.entry, version, now), QString::fromUtf8(c.meta)) << c.meta;
        EXPECT_EQ(DevicesScreen::outdated(c.entry, version), c.outdated) << c.meta;
        EXPECT_FALSE(DevicesScreen::outdated(c.entry, std::nullopt)) << "no version known, nothing is outdated";
    }
}

// The devices screen over a self-hosted server; the hosted account API runs beside it and must hear nothing.
class DevicesScreenTest : public tesra::test::AccountFixture {
protected:
    void SetUp() override {
        new theme::TesraTheme(&navigator, theme::TesraColors::light());
        window.resize(520, 620);
        window.show();
        otherDevice(QStringLiteral("phone-1"), QStringLiteral("Pixel"), "1.3.9");
    }
    void TearDown() override {
        // Deletes pages from the top down while the fixture's members still exist, since the
        // screen holds callbacks that capture the fixture and a pointer to its navigator. The loop
        // ends only because a deleted page stops being the navigator's top.
        while (QWidget* top = navigator.top())
            delete top;
    }

    // A device the account already has, seen a minute ago.
    void otherDevice(const QString& id, const QString& label, const QByteArray& version) {
        // The request is handed straight to the account object instead of going over the network,
        // so it doesn't show in the request counts: a test can still expect exactly one POST, the
        // screen's own. The id, label and version go into the JSON unescaped, so they must hold no
        // quotes or backslashes.
        server.withAccount([&](fake::FakeAccount& account) {
            fake::HttpRequest add{
                .method = "POST",
                .target = "/account/devices",
                .headers = {{"authorization", "Bearer " + kToken.toUtf8()}, {"x-tesra-device", id.toUtf8()}},
                .body = R"({"device_id":")" + id.toUtf8() + R"(","label":")" + label.toUtf8() +
                        R"(","platform":"android","app_version":")" + version + R"("})"};
            (void)account.handle(add, {QStringLiteral("account"), QStringLiteral("devices")}, server.root());
        });
    }

    // Builds the screen over the self-hosted server and pushes it, which starts the first load;
    // the caller must still wait for rows. Without the key, `masterKey` is empty. `addDevice`
    // opens nothing: it keeps the `closed` callback, so the test decides when adding a device is
    // over.
    DevicesScreen* open(bool withKey = true) {
        auto* screen = new DevicesScreen(
            {.directory = directoryOn(
                 api, server.baseUrl(),
                 [this]() -> QCoro::Task<std::optional<QString>> {
                     std::optional<QString> token = kToken;
                     co_return token;
                 },
                 ids, QStringLiteral("1.4.0")),
             .hostName = QStringLiteral("studio-linux"),
             .masterKey = withKey ? std::optional(crypto::SecretBytes(QByteArray(32, 'k'))) : std::nullopt,
             .setDeviceName = [this](QString name) -> QCoro::Task<void> {
                 namesSet << name;
                 co_return;
             },
             .appVersion = []() -> QCoro::Task<std::optional<QString>> {
                 std::optional<QString> version = QStringLiteral("1.4.0");
                 co_return version;
             },
             .addDevice = [this](std::function<void()> closed) { addDeviceClosed = std::move(closed); },
             .downloadPage = QStringLiteral("https://tesra.app/download"),
             .clock = &time,
             .navigator = &navigator,
             .onClose = [this] { ++closes; }});
        navigator.pushPage(screen);
        return screen;
    }
    [[nodiscard]] int listRequests() const { return countOf(QStringLiteral("GET /account/devices")); }
    // Null while the list holds no such device, which lets a test wait for a row to appear or to
    // go. Look the row up again after a reload rather than keep the pointer.
    DrillRow* row(DevicesScreen* screen, const QString& id) {
        return screen->findChild<DrillRow*>(QStringLiteral("device:") + id);
    }
    // Answers the rename prompt on top with `name`, or cancels it.
    void answerPrompt(const std::optional<QString>& name) {
        QWidget* prompt = navigator.top();
        // A failed assertion here leaves only this helper, not the calling test, but it does stop
        // the code below from pressing buttons in some other dialog.
        ASSERT_EQ(prompt->objectName(), QStringLiteral("textPromptDialog"));
        if (!name) {
            press(prompt, "promptCancel");
            return;
        }
        test::child<QLineEdit>(prompt, "promptInput")->setText(*name);
        press(prompt, "promptConfirm");
    }

    fake::FakeAccountServer hosted{{.basePath = QStringLiteral("/api"), .clock = &time}};
    HereId ids;
    QWidget window;
    app::ShellNavigator navigator{&window};
    QStringList namesSet;
    std::function<void()> addDeviceClosed;
    int closes = 0;
};

// Follows one first load: the loading state shows at once, then the device registers, then its row
// appears. The two rows are told apart by what they offer. This device has neither a remove button
// nor an outdated badge; the phone, seeded with 1.3.9 against 1.4.0, has both.
TEST_F(DevicesScreenTest, TheFirstLoadRegistersThisDeviceOnTheBoundServerOnly) {
    auto* screen = open();
    EXPECT_TRUE(shown(screen, "devicesLoading"));
    ASSERT_SOON(row(screen, kHere));
    EXPECT_EQ(countOf(QStringLiteral("POST /account/devices")), 1) << "this device registered itself";
    DrillRow* here = row(screen, kHere);
    EXPECT_EQ(here->title(), QStringLiteral("studio-linux"));
    EXPECT_TRUE(here->subtitle().startsWith(QStringLiteral("This device \u00b7 ")));
    EXPECT_TRUE(here->subtitle().endsWith(QStringLiteral("v1.4.0")));
    EXPECT_EQ(here->findChild<QWidget*>(QStringLiteral("deviceRemove")), nullptr);
    EXPECT_EQ(here->findChild<QWidget*>(QStringLiteral("deviceOutdated")), nullptr);
    DrillRow* phone = row(screen, QStringLiteral("phone-1"));
    ASSERT_NE(phone, nullptr);
    EXPECT_NE(phone->findChild<QWidget*>(QStringLiteral("deviceRemove")), nullptr);
    auto* badge = phone->findChild<QWidget*>(QStringLiteral("deviceOutdated"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->toolTip(),
              QStringLiteral("Running v1.3.9. This device runs v1.4.0. Update it from https://tesra.app/download."));
    EXPECT_EQ(hosted.requestCount(), 0) << "a self-hosted token never goes to the hosted service";
}

TEST_F(DevicesScreenTest, ARenameToABlankOrTheSameLabelSendsNothing) {
    auto* screen = open();
    ASSERT_SOON(row(screen, QStringLiteral("phone-1")));
    // Taken once the first load is done, so that any later growth means a reload.
    const int lists = listRequests();
    // An empty optional cancels the prompt, three spaces trim to nothing, and " Pixel " trims to
    // the label the phone already has.
    for (const std::optional<QString>& answer :
         {std::optional<QString>(), std::optional(QStringLiteral("   ")), std::optional(QStringLiteral(" Pixel "))}) {
        row(screen, QStringLiteral("phone-1"))->tap();
        answerPrompt(answer);
        // Lets queued work run, so that a request wrongly started by the answer has a chance to go
        // out before the counts are checked.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(countOf(QStringLiteral("PATCH /account/devices/.*")), 0);
    EXPECT_EQ(listRequests(), lists) << "nothing reloaded";
}

TEST_F(DevicesScreenTest, RenamingThisDeviceAlsoNamesItLocallyAndReloads) {
    auto* screen = open();
    ASSERT_SOON(row(screen, kHere));
    row(screen, kHere)->findChild<widgets::GhostButton*>(QStringLiteral("deviceRename"))->tap();
    answerPrompt(QStringLiteral("  Desk  "));
    // The row may be missing while the list is rebuilt, so each look falls back to an empty string
    // instead of reading through null. "  Desk  " must arrive trimmed, both here and in the local
    // name.
    ASSERT_SOON_EQ(row(screen, kHere) ? row(screen, kHere)->title() : QString(), QStringLiteral("Desk"));
    EXPECT_EQ(namesSet, QStringList{QStringLiteral("Desk")});

    // Set only after the first rename has gone through, so the failure meets the phone's rename
    // alone.
    server.addFault(QStringLiteral("PATCH /account/devices/.*"), {.kind = fake::FaultKind::status, .status = 500});
    row(screen, QStringLiteral("phone-1"))->tap();
    answerPrompt(QStringLiteral("Old phone"));
    ASSERT_SOON(shown(screen, "devicesActionError"));
    EXPECT_EQ(text(screen, "devicesActionError"), QStringLiteral("Could not rename the device."));
    EXPECT_EQ(namesSet.size(), 1) << "another device's name is not this device's";
}

TEST_F(DevicesScreenTest, RemovingAnotherDeviceAsksFirst) {
    auto* screen = open();
    ASSERT_SOON(row(screen, QStringLiteral("phone-1")));
    // Finds the button afresh on each call, so the second attempt doesn't depend on a pointer
    // taken before the dialog was cancelled.
    auto removeButton = [&] {
        return row(screen, QStringLiteral("phone-1"))->findChild<widgets::GhostButton*>(QStringLiteral("deviceRemove"));
    };
    removeButton()->tap();
    ASSERT_EQ(navigator.top()->objectName(), QStringLiteral("confirmDialog"));
    EXPECT_EQ(test::child<widgets::TextLabel>(navigator.top(), "confirmBody")->text(),
              QStringLiteral("Remove \"Pixel\"? It will lose access to your vault on its next sync."));
    press(navigator.top(), "confirmCancel");
    QCoreApplication::processEvents();
    EXPECT_EQ(countOf(QStringLiteral("DELETE /account/devices/.*")), 0);

    removeButton()->tap();
    press(navigator.top(), "confirmConfirm");
    // The row must go without the test asking for a reload, and the count below shows that the
    // cancelled attempt added no request of its own.
    ASSERT_SOON_EQ(row(screen, QStringLiteral("phone-1")), nullptr);
    EXPECT_EQ(countOf(QStringLiteral("DELETE /account/devices/phone-1")), 1);
}

TEST_F(DevicesScreenTest, AFirstLoadErrorStaysAfterALaterLoadSucceeds) {
    // Paused before the screen opens, so that the very first load is the one that fails.
    server.pause();
    auto* screen = open();
    ASSERT_SOON(shown(screen, "devicesLoadError"));
    server.resume();
    press(screen, "devicesAdd");
    ASSERT_TRUE(addDeviceClosed);
    const int lists = listRequests();
    // Stands in for the add-device page being closed, which makes the screen ask for the list
    // again. The count was taken just before, so the wait below can only be met by this new
    // request.
    addDeviceClosed();
    ASSERT_SOON(listRequests() > lists);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(screen, "devicesLoadError"));
    EXPECT_EQ(row(screen, kHere), nullptr);
}

TEST_F(DevicesScreenTest, WithoutTheMasterKeyThereIsNoAddButton) {
    auto* screen = open(false);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("devicesAdd")), nullptr);
    screen->findChild<widgets::GhostIconButton*>(QStringLiteral("drillBack"))->tap();
    EXPECT_EQ(closes, 1);
}

// A keychain slow to give the device id: the screen may go before it answers.
class SlowId final : public QObject, public account::DeviceIdSource {
    Q_OBJECT
public:
    QCoro::Task<std::optional<QString>> deviceId() override {
        // Counted before the wait, so a test can tell that the call has got this far. Emitting
        // `answered` earlier would be lost, as nothing would be listening yet.
        ++asked;
        co_await qCoro(this, &SlowId::answered);
        std::optional<QString> id = kHere;
        co_return id;
    }
    Q_SIGNAL void answered();
    int asked = 0;
};

// What the screen's directory maker was given lives with the call in flight, not with the screen, and the
// screen gone asks the server nothing once the keychain answers.
TEST_F(DevicesScreenTest, AScreenClosedWhileTheKeychainIsSlowIsNotResumedInto) {
    SlowId slow;
    // The token callback holds a copy of this pointer, so the weak one tells whether that callback
    // is still alive somewhere.
    auto probe = std::make_shared<int>(0);
    const std::weak_ptr<int> tokensAlive = probe;
    auto* screen = new DevicesScreen({.directory = directoryOn(
                                          api, server.baseUrl(),
                                          [probe]() -> QCoro::Task<std::optional<QString>> {
                                              std::optional<QString> token = kToken;
                                              co_return token;
                                          },
                                          slow, QStringLiteral("1.4.0")),
                                      .hostName = QStringLiteral("studio-linux"),
                                      .clock = &time,
                                      .navigator = &navigator});
    // Drops the test's own reference; from here only copies of the callback keep the value alive.
    probe.reset();
    navigator.pushPage(screen);
    ASSERT_SOON(slow.asked == 1);
    delete screen;
    EXPECT_FALSE(tokensAlive.expired()) << "the call in flight lost what it was given with the screen";

    // Resumes the call after its screen is gone. It must then end, releasing the callback, without
    // having registered the device or asked for the list.
    emit slow.answered();
    ASSERT_SOON(tokensAlive.expired()); // the directory made for the closed screen was dropped
    EXPECT_EQ(countOf(QStringLiteral("POST /account/devices")), 0);
    EXPECT_EQ(listRequests(), 0);
}

} // namespace
} // namespace tesra::ui

#include "devices_screen_test.moc"
