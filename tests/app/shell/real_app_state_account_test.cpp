/*
 * Drives the shell through its account flows: connecting from onboarding, showing a new vault's
 * recovery kit, adding a device, switching the account and signing in through the browser. The
 * screen factories are wrapped to record the arguments each account screen gets, and the tests
 * then call those callbacks as the screen would. A test sets up the account, calls start(),
 * triggers a flow, lets the event loop run, and checks the surface, the window size and the calls
 * the account logged. The first fixture works over a fake account; the second puts the
 * repository's own account in its place, talking to a fake service.
 */
#include "app/shell/shell_fixture.h"

#include "app/neighbours/repo_account.h"
#include "app/window/shell_navigator.h"
#include "crypto/recovery_kit.h"
#include "data/account/account_error.h"
#include "data/account/binding/account_binding.h"
#include "data/sync/engine/sync_engine.h"
#include "ui/onboarding/add_device_screen.h"
#include "ui/onboarding/devices_screen.h"
#include "ui/popup/popup_view.h"
#include "ui/settings/settings_view.h"

#include <QFile>

namespace tesra::test {
namespace {

using app::SurfaceKind;

// The expected sizes are written out here rather than read from the shell, so a change of size
// there makes these tests fail.
const QSize kPickerSize{440, 540};
const QSize kOnboardingSize{520, 560};
const QSize kAccountScreenSize{520, 620};

// The state with every account screen it builds watched: what each was given, and how many were made.
class ShellAccounts : public ShellFixture {
protected:
    // Each optional stays empty until its screen is first built and then holds the arguments of
    // the latest one, so a test can also check that a screen was not built.
    std::optional<app::OnboardingArgs> onboardingGiven;
    std::optional<app::SettingsArgs> settingsGiven;
    std::optional<app::AddDeviceArgs> addDeviceGiven;
    // A list, because the kit must be shown once per new vault and the tests count how often it
    // was.
    QList<app::RecoveryKitArgs> kitsGiven;

    void SetUp() override {
        // The real factories are copied into each wrapper by value, since the wrappers are called
        // long after this local is gone. The real screen is still built, so the tests can press
        // its buttons.
        const app::ShellScreens made = app::ShellScreens::make();
        screens.onboarding = [this, made](app::OnboardingArgs args) {
            // Copied before the arguments are moved on into the real factory; the other way round
            // would record an emptied value.
            onboardingGiven = args;
            return made.onboarding(std::move(args));
        };
        screens.settings = [this, made](app::SettingsArgs args) {
            settingsGiven = args;
            return made.settings(std::move(args));
        };
        screens.addDevice = [this, made](app::AddDeviceArgs args) {
            addDeviceGiven = args;
            return made.addDevice(std::move(args));
        };
        screens.recoveryKit = [this, made](app::RecoveryKitArgs args) {
            kitsGiven.append(args);
            return made.recoveryKit(std::move(args));
        };
        ShellFixture::SetUp();
    }

    void click(const char* objectName) {
        auto* button = window->findChild<widgets::GhostButton*>(QString::fromLatin1(objectName));
        ASSERT_NE(button, nullptr) << objectName;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // Runs `task`, which waits for a screen, until the screen is up.
    static QCoro::Task<void> started(QCoro::Task<void> task) {
        // The task is handed back unfinished. The caller keeps it, acts on the screen it waits
        // for, and asks isReady() later; awaiting it here would block until the screen closes.
        QCoro::Task<void> running = std::move(task);
        settle();
        return running;
    }
};

const QString kVaultPassphrase = QStringLiteral("correct horse battery staple");
// Enough for the fake account, which logs the user id: calls made with this session read "user-1".
const account::SupabaseSession kSession{.accessToken = QStringLiteral("at"), .userId = QStringLiteral("user-1")};

// Pairs each connect callback of onboarding with the one line the fake account must log for it.
// All of them must then end in the same place: device registered, devices counted, picker shown.
TEST_F(ShellAccounts, EachConnectOfOnboardingBindsThenShowsThePicker) {
    struct Case {
        const char* name;
        // Gives nullopt on success and otherwise the sentence to show to the user.
        std::function<app::ConnectResult(const app::OnboardingArgs&)> run;
        QString call;
    };
    const QString pass = QStringLiteral("pass");
    const QList<Case> cases = {
        {"createVault", [&](const auto& a) { return a.createVault(kSession, pass); },
         QStringLiteral("connectSupabaseSession user-1 pass create")},
        {"unlock", [&](const auto& a) { return a.unlock(kSession, pass); },
         QStringLiteral("connectSupabaseSession user-1 pass existing")},
        {"recover", [&](const auto& a) { return a.recover(kSession, QStringLiteral("kit"), QStringLiteral("new")); },
         QStringLiteral("connectSupabaseSessionWithKit user-1 kit new")},
        {"onPaired", [&](const auto& a) { return a.onPaired(kSession, crypto::SecretBytes(QByteArray(32, 'p'))); },
         QStringLiteral("connectSupabaseSessionWithMk user-1 32 bytes")},
        {"unlockWithPassword",
         [&](const auto& a) { return a.unlockWithPassword(QStringLiteral("me@x.test"), QStringLiteral("pw"), pass); },
         QStringLiteral("connectSupabase me@x.test pass")},
        {"recoverWithPassword",
         [&](const auto& a) {
             return a.recoverWithPassword(QStringLiteral("me@x.test"), QStringLiteral("pw"), QStringLiteral("kit"),
                                          QStringLiteral("new"));
         },
         QStringLiteral("connectSupabaseWithKit me@x.test kit new")},
    };
    // Set before start(). The single device is what the count after each connect must report.
    account.server = true;
    account.devices = 1;
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh install opens on onboarding; later ones come from the picker's connect.
        if (state->surfaceKind() != SurfaceKind::onboarding) state->popupView()->host().onConnect();
        ASSERT_EQ(state->surfaceKind(), SurfaceKind::onboarding);
        ASSERT_TRUE(onboardingGiven);
        // Emptied on each round, so that the exact comparison below sees this connect alone and
        // not the calls of start() or of an earlier case.
        account.calls.clear();
        // Taken just before the connect; the check is only that the menu was built again, not how
        // many times.
        const int menus = tray.menuBuilds;

        EXPECT_EQ(await(c.run(*onboardingGiven)), std::nullopt);
        settle();
        // Compares the order too: the connect first, then the registration of this device, then
        // the count. Counting before registering could leave this device out of the number shown.
        EXPECT_EQ(account.calls, (QStringList{c.call, QStringLiteral("register"), QStringLiteral("deviceCount")}));
        EXPECT_EQ(state->surfaceKind(), SurfaceKind::picker);
        EXPECT_EQ(window->size(), kPickerSize);
        EXPECT_GT(tray.menuBuilds, menus);
        EXPECT_EQ(state->deviceCount(), 1);
    }
}

TEST_F(ShellAccounts, AFailedConnectStaysOnOnboardingWithItsSentence) {
    struct Case {
        const char* name;
        // Held as an exception_ptr so that one loop can raise exceptions of unrelated types.
        std::exception_ptr failure;
        QString sentence;
    };
    const QList<Case> cases = {
        {"refused",
         std::make_exception_ptr(account::AccountError(QStringLiteral("Wrong passphrase for this account."))),
         QStringLiteral("Wrong passphrase for this account.")},
        {"unreadable kit", std::make_exception_ptr(crypto::RecoveryKitException(crypto::RecoveryKitError::checksum)),
         QString::fromUtf8(crypto::RecoveryKitException(crypto::RecoveryKitError::checksum).what())},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        account.calls.clear();
        account.connectFailure = c.failure;
        // The exception does not escape the callback; it comes back as the sentence. Unlock serves
        // for the kit error as well, since the fake raises whatever failure it was given.
        EXPECT_EQ(await(onboardingGiven->unlock(kSession, QStringLiteral("pass"))), c.sentence);
        // The connect alone: after a failure neither the registration nor the count is made, where
        // a success logs three calls.
        EXPECT_EQ(account.calls.size(), 1);
        EXPECT_EQ(state->surfaceKind(), SurfaceKind::onboarding);
        EXPECT_EQ(window->size(), kOnboardingSize);
    }
}

TEST_F(ShellAccounts, AfterAConnectItemsLeftFromTheLastAccountAreMentioned) {
    addItem(QStringLiteral("first"));
    start();
    account.hidden = 3;
    // Called directly, without a connect before it, so that only the follow-up to a connect is
    // tested.
    await(state->afterDesktopConnect());
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].title, QStringLiteral("Your previous items are tucked away"));
    EXPECT_EQ(notifier.shown[0].body, QStringLiteral("3 items from your last account are hidden on this device, not "
                                                     "uploaded here. Choose what to do in Settings."));
    account.hidden = 1;
    await(state->afterDesktopConnect());
    ASSERT_EQ(notifier.shown.size(), 2);
    // With a count of 1 the noun and the verb both change: "1 item ... is hidden" against "3 items
    // ... are hidden".
    EXPECT_EQ(notifier.shown[1].body, QStringLiteral("1 item from your last account is hidden on this device, not "
                                                     "uploaded here. Choose what to do in Settings."));
    // Leaves one notification in the list, so a size of 1 after the next call means that nothing
    // was added.
    notifier.shown.removeLast();
    // None held, or the offer about them dismissed (the account then reports none).
    account.hidden = 0;
    await(state->afterDesktopConnect());
    EXPECT_EQ(notifier.shown.size(), 1);
    EXPECT_TRUE(kitsGiven.isEmpty());
}

TEST_F(ShellAccounts, ANewVaultsRecoveryKitIsShownOnce) {
    addItem(QStringLiteral("first"));
    start();
    showPicker();
    const crypto::SecretBytes key(QByteArray(32, 'k'));
    // Marks the vault as newly made. The flag must outlast a call that cannot show the kit, or the
    // user would never get to see it.
    account.created = true;
    // Without the key in memory there is no kit to show, and the flag waits.
    await(state->afterDesktopConnect());
    EXPECT_TRUE(kitsGiven.isEmpty());
    EXPECT_TRUE(account.vaultCreated());

    account.key = key;
    account.accountEmail = QStringLiteral("me@example.com");
    // Not awaited, because it finishes only once the kit screen is dismissed further down;
    // awaiting it here would hang the test.
    QCoro::Task<void> shown = started(state->afterDesktopConnect());
    ASSERT_EQ(kitsGiven.size(), 1);
    // The kit text follows from the key and the email alone, so building it again from the same
    // two gives the expected text.
    EXPECT_EQ(kitsGiven[0].kitText, crypto::RecoveryKit::fromMk(key, QStringLiteral("me@example.com")));
    // Cleared as soon as the screen is up, not when the user leaves it.
    EXPECT_FALSE(account.vaultCreated());
    EXPECT_EQ(window->navigator().top()->objectName(), QStringLiteral("recoveryKitScreen"));
    EXPECT_EQ(window->size(), kAccountScreenSize);
    EXPECT_TRUE(state->accountScreenOpen());
    EXPECT_TRUE(state->visible());
    // Clicking elsewhere does not put the kit away.
    passGrace();
    state->onWindowBlur();
    settle();
    EXPECT_TRUE(state->visible());

    // Continue has no handler until the kit has been downloaded, so pressing it first does
    // nothing. The taps below must keep this order.
    EXPECT_FALSE(window->findChild<widgets::Hoverable*>(QStringLiteral("kitContinue"))->hasHandler())
        << "the kit is saved before anything else";
    tap("kitDownload");
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("downloads/tesra-recovery-kit.txt"))));
    tap("kitContinue");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 5000));
    EXPECT_FALSE(state->accountScreenOpen());
    EXPECT_FALSE(window->navigator().canPop());
    EXPECT_EQ(window->size(), kPickerSize);

    // The key is still in memory but the flag is cleared, so the kit is not shown a second time
    // and the count stays at 1.
    await(state->afterDesktopConnect());
    EXPECT_EQ(kitsGiven.size(), 1);
}

// An account screen still open when the window goes (the program quitting) ends the wait of what showed it:
// nothing stays suspended holding the screen's arguments for good.
TEST_F(ShellAccounts, AnAccountScreenOpenWhenTheWindowGoesEndsWhatShowedIt) {
    start();
    showPicker();
    account.key = crypto::SecretBytes(QByteArray(32, 'k'));
    account.created = true;
    QCoro::Task<void> shown = started(state->afterDesktopConnect());
    ASSERT_EQ(window->navigator().top()->objectName(), QStringLiteral("recoveryKitScreen"));
    // No button is pressed in this test: taking down the state and then the window is all that can
    // end the wait. The task itself belongs to the test and outlives both.
    state.reset();
    window.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }));
}

TEST_F(ShellAccounts, AddADeviceFromThePicker) {
    addItem(QStringLiteral("first"));
    account.server = true;
    start();
    showPicker();
    // Compared after the refused attempt, to show that the window was not resized for a screen
    // that never came.
    const QSize before = window->size();

    // Without the vault key in memory nothing happens.
    await(state->openAddDevice());
    EXPECT_FALSE(addDeviceGiven);
    EXPECT_EQ(window->size(), before);
    EXPECT_FALSE(window->navigator().canPop());

    const crypto::SecretBytes key(QByteArray(32, 'k'));
    account.key = key;
    account.user = QStringLiteral("user-1");
    account.accountEmail = QStringLiteral("me@example.com");
    account.devices = 2;
    // Emptied here so that the deviceCount looked for at the end must have been asked for after
    // this point.
    account.calls.clear();
    // Goes through the picker's own callback rather than openAddDevice(), so the link between the
    // two is tested as well.
    state->popupView()->host().onAddPhone();
    settle();
    ASSERT_TRUE(addDeviceGiven);
    EXPECT_EQ(addDeviceGiven->masterKey, key);
    EXPECT_EQ(addDeviceGiven->userId, QStringLiteral("user-1"));
    EXPECT_EQ(addDeviceGiven->email, QStringLiteral("me@example.com"));
    // The token is passed as a call and not as a value, so the screen asks for it when it needs
    // one.
    EXPECT_EQ(await(addDeviceGiven->accessToken()), QStringLiteral("fake-token"));
    EXPECT_EQ(window->navigator().top()->objectName(), QStringLiteral("addDeviceScreen"));
    EXPECT_EQ(window->size(), kAccountScreenSize);
    EXPECT_TRUE(state->accountScreenOpen());

    // This fake binding names no server, so the screen has no relay to pair over and says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QWidget*>(QStringLiteral("addDeviceError")); }, 5000));
    // Closing it: the picker's size again and the devices counted anew.
    tap("addDeviceClose");
    // The screen closes through the event loop, so the size and the count are checked only after
    // this wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state->accountScreenOpen(); }, 5000));
    EXPECT_EQ(window->size(), kPickerSize);
    EXPECT_FALSE(window->navigator().canPop());
    EXPECT_TRUE(account.calls.contains(QStringLiteral("deviceCount")));
    EXPECT_EQ(state->deviceCount(), 2);
}

TEST_F(ShellAccounts, SwitchingTheAccountInSettingsStartsOnboardingOver) {
    addItem(QStringLiteral("first"));
    start();
    showPicker();
    state->popupView()->host().onOpenSettings();
    ASSERT_TRUE(settingsGiven);
    const int menus = tray.menuBuilds;
    // Called as the settings screen would call it. The account must be disconnected, the settings
    // closed and onboarding built again with new arguments.
    settingsGiven->onSwitchAccount();
    EXPECT_TRUE(account.calls.contains(QStringLiteral("disconnect")));
    EXPECT_GT(tray.menuBuilds, menus);
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::onboarding);
    EXPECT_FALSE(state->settingsOpen());
    // Onboarding starts in full, narrowed by neither flag.
    EXPECT_FALSE(onboardingGiven->signInOnly || onboardingGiven->joining);
    EXPECT_EQ(window->size(), kOnboardingSize);
}

TEST_F(ShellAccounts, TheBrowserSignInMovesTheWindowAsideAndBack) {
    start();
    ASSERT_TRUE(state->visible());
    // Drops the calls made while starting, so that exactly one dismiss and later one present can
    // be expected.
    host.clearCalls();
    await(onboardingGiven->browserHandoff(true));
    EXPECT_FALSE(state->visible());
    EXPECT_EQ(host.callsTo(QStringLiteral("tesra/activate"), QStringLiteral("dismiss")).size(), 1);

    // Turned off by hand, so the check below proves that coming back sets it again rather than
    // finding it still on.
    window->setAlwaysOnTop(false);
    await(onboardingGiven->browserHandoff(false));
    EXPECT_TRUE(state->visible());
    EXPECT_TRUE(window->alwaysOnTop());
    EXPECT_EQ(host.callsTo(QStringLiteral("tesra/activate"), QStringLiteral("present")).size(), 1);
}

// The shell over the desktop repository's own account, against the fake account service on the loopback.
class ShellOverTheAccountService : public ShellAccounts {
protected:
    // Runs on the fixture's clock, so the service and the test share one time.
    fake::FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};
    std::unique_ptr<app::RepoAccount> repoAccount;

    // Points the repository at the fake service through its dependencies, so its own account code
    // runs unchanged and sends its requests there.
    void adjust(repo::LocalDeskRepoDeps& deps) override {
        deps.endpoints =
            account::AccountEndpoints{.apiBase = server.baseUrl() + u'/',
                                      .auth = {.base = server.root(),
                                               .publishableKey = QString::fromLatin1(fake::FakeAuth::kPublishableKey),
                                               .passwordResetPage = QStringLiteral("https://tesra.test/reset")},
                                      .webPairingPage = QStringLiteral("https://tesra.test/pair")};
    }
    void SetUp() override {
        // The base comes first because it makes the repository that RepoAccount refers to.
        ShellAccounts::SetUp();
        repoAccount = std::make_unique<app::RepoAccount>(*repo);
        // Puts this account in place of the fake one. It must happen before a test calls start().
        accountBinding = repoAccount.get();
    }
    void TearDown() override {
        // Taken down in the reverse order of use: the state uses the account and the account
        // refers to the repository, so each goes before what it depends on.
        state.reset();
        repoAccount.reset();
        ShellAccounts::TearDown();
    }
};

TEST_F(ShellOverTheAccountService, ANewVaultFromOnboardingRegistersThisDeviceAndShowsItsKit) {
    const QString email = QStringLiteral("ada@example.com");
    server.withAuth([&](fake::FakeAuth& auth) { return auth.addUser(email, QStringLiteral("pw-123456")); });
    start();
    ASSERT_EQ(state->surfaceKind(), SurfaceKind::onboarding);
    // A real sign-in, as the service has to recognise the session; the made-up kSession would not
    // do here.
    const account::SupabaseSession session = await(repo->accounts().auth().signIn(email, QStringLiteral("pw-123456")));

    // Two layers: the outer one is empty until createVault has returned, and the inner one is its
    // result, where nullopt means success.
    std::optional<std::optional<QString>> answer;
    // Everything comes in as a parameter and nothing is captured. The lambda object is gone at the
    // end of this statement, while the coroutine's frame keeps its parameters for as long as it is
    // suspended.
    auto connecting = [](app::OnboardingArgs onboarding, account::SupabaseSession signedIn,
                         std::optional<std::optional<QString>>* out) -> QCoro::Task<void> {
        *out = co_await onboarding.createVault(std::move(signedIn), kVaultPassphrase);
    }(*onboardingGiven, session, &answer);
    // Waits for the kit and not for the task: createVault returns only after the kit screen has
    // been left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !kitsGiven.isEmpty(); }, 30'000));

    const sync::SyncEngine& engine = repo->syncEngine();
    ASSERT_NE(engine.masterKey(), nullptr);
    // Parsed back from the text the user would save, which shows that the saved kit really gives
    // back the vault key and the email.
    const crypto::RecoveryKitContents kit = crypto::RecoveryKit::parse(kitsGiven[0].kitText);
    EXPECT_EQ(kit.masterKey, *engine.masterKey());
    EXPECT_EQ(kit.email, email);
    EXPECT_EQ(window->size(), kAccountScreenSize);
    const auto devices = server.withAccount([](fake::FakeAccount& a) { return a.devices(); });
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].deviceId, deviceIds.id);
    // The count reaches the state through a request of its own, so it may lag behind the service's
    // list checked above.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->deviceCount() == 1; }, 10'000));

    tap("kitDownload");
    tap("kitContinue");
    ASSERT_TRUE(QTest::qWaitFor([&] { return connecting.isReady(); }, 10'000));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::picker);
    EXPECT_EQ(window->size(), kPickerSize);

    // Adding a phone hands over the vault key, the account and the live token.
    state->popupView()->host().onAddPhone();
    settle();
    ASSERT_TRUE(addDeviceGiven);
    EXPECT_EQ(addDeviceGiven->masterKey, *engine.masterKey());
    EXPECT_EQ(addDeviceGiven->userId, repo->accounts().binding().userId());
    EXPECT_EQ(addDeviceGiven->email, email);
    // Must equal the engine's current token, so the screen and the sync speak for the same
    // session.
    EXPECT_EQ(await(addDeviceGiven->accessToken()), engine.accessToken());
    // It pairs over the server this desktop is bound to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsMatching(QStringLiteral("POST /pair/offer")).isEmpty(); },
                                10'000));
    window->findChild<ui::AddDeviceScreen*>()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state->accountScreenOpen(); }, 5000));
}

// The Sync pane of the settings window opens the account screens over the bound account.
TEST_F(ShellOverTheAccountService, TheSyncPaneOpensTheDevicesAndSecurityScreensOfTheBoundAccount) {
    const QString email = QStringLiteral("ada@example.com");
    server.withAuth([&](fake::FakeAuth& auth) { return auth.addUser(email, QStringLiteral("pw-123456")); });
    // Bound before start() and without onboarding, so the settings open over an account that is
    // already connected.
    await(repo->accounts().binding().connectSupabase(email, QStringLiteral("pw-123456"), kVaultPassphrase));
    addItem(QStringLiteral("first"));
    start();
    showPicker();
    state->popupView()->host().onOpenSettings();
    settle();
    auto* settings = window->findChild<ui::settings::SettingsView*>();
    ASSERT_NE(settings, nullptr);
    settings->selectSection(ui::settings::SettingsView::sync);
    settle();

    // Drops the requests of connecting and starting, so a device list request found below was made
    // after the row was tapped.
    server.clearRequests();
    tap("devicesRowOpen");
    // Each row is named after its device id, so finding this one means that the service's answer
    // has arrived and been shown.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->findChild<QWidget*>(QStringLiteral("device:") + deviceIds.id) != nullptr; }, 10'000));
    EXPECT_EQ(window->navigator().top()->objectName(), QStringLiteral("devicesScreen"));
    EXPECT_FALSE(server.requestsMatching(QStringLiteral("GET /account/devices")).isEmpty()) << "on the bound server";
    window->findChild<ui::DevicesScreen*>()->close();
    // Waits until the screen object is gone, so that the security screen is not opened while this
    // one is still closing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<ui::DevicesScreen*>(); }, 5'000));

    tap("securityRowOpen");
    EXPECT_EQ(window->navigator().top()->objectName(), QStringLiteral("securityScreen"));
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("securityDelete")), nullptr) << "a hosted account's rows";
}

} // namespace
} // namespace tesra::test
