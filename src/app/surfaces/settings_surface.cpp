/*
 * Builds the settings view and wires it to the rest of the program. makeSettingsSurface() takes
 * the arguments apart: services() turns them into the callbacks the panes use, accountScreens()
 * into the factories for the account pages, and voicePane() into an optional Voice section. The
 * callbacks run long after these functions have returned, so they hold copies of pointers and
 * values, never the argument struct itself. The repository, navigator and host behind those
 * pointers are borrowed and must outlive the view. Pages and dialogs go through the navigator, and
 * questions come back as tasks.
 */
#include "app/surfaces/settings_surface.h"

#include "app/neighbours/voice_control.h"
#include "app/updates/self_update.h"
#include "app/updates/update_check.h"
#include "app/window/shell_navigator.h"
#include "data/account/account_error.h"
#include "data/account/actions/account_actions.h"
#include "data/account/binding/account_binding.h"
#include "data/account/links/self_host_link.h"
#include "data/account/onboarding/onboarding_service.h"
#include "data/repo/local_desk_repo.h"
#include "data/sync/api/api_client.h"
#include "data/sync/engine/sync_engine.h"
#include "platform/apps/foreground_app.h"
#include "platform/input/input_injector.h"
#include "platform/process/file_manager.h"
#include "platform/process/qprocess_runner.h"
#include "theme/shadows.h"
#include "ui/dialogs/files/file_chooser.h"
#include "ui/onboarding/add_device_screen.h"
#include "ui/onboarding/connect_dialog.h"
#include "ui/onboarding/devices_screen.h"
#include "ui/onboarding/recovery_kit_screen.h"
#include "ui/onboarding/security_screen.h"
#include "ui/settings/about_pane.h"
#include "ui/settings/settings_view.h"
#include "ui/settings/voice_pane.h"
#include "util/coro/one_answer.h"
#include "widgets/confirm_dialog.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVBoxLayout>

namespace tesra::app {

namespace {

using ui::settings::AccountScreens;
using ui::settings::ConfirmRequest;
using ui::settings::SettingsServices;

// Shows the question and waits for the user. Without a navigator there is nowhere to ask, which
// counts as a no.
QCoro::Task<bool> ask(ShellNavigator* navigator, ConfirmRequest request) {
    if (!navigator) co_return false;
    auto answer = std::make_unique<OneAnswer>();
    // The coroutine's frame owns the answer for as long as it waits; dialog and connection only
    // borrow it through this pointer.
    OneAnswer* signal = answer.get();
    auto* dialog = new widgets::ConfirmDialog({.title = request.title,
                                               .body = request.body,
                                               .confirmLabel = request.confirmLabel,
                                               .danger = request.danger,
                                               .onConfirm = [signal] { signal->give(true); },
                                               .onCancel = [signal] { signal->give(false); }});
    // Closing the dialog any other way (Escape) declines.
    QObject::connect(dialog, &QObject::destroyed, signal, [signal] { signal->give(false); });
    const QPointer<QWidget> shown(dialog);
    navigator->pushDialog(dialog);
    const bool yes = co_await signal->answer();
    // The dialog may already be gone, or something else may lie on top of it. Popping without this
    // check would take off the wrong page. The answer is already copied, so the dialog's end
    // cannot change it.
    if (shown && navigator->top() == shown) navigator->pop();
    co_return yes;
}

// The release check's answer as the About pane shows it. Only a web address is kept as the download: the
// manifest must not make the pane open a local file or another program's handler.
ui::settings::UpdateCheck aboutCheck(const UpdateResult& result) {
    // Translates the updater's types into the pane's own.
    ui::settings::UpdateCheck check;
    switch (result.outcome) {
    case UpdateOutcome::available:
        check.outcome = ui::settings::UpdateCheck::Outcome::available;
        break;
    case UpdateOutcome::upToDate:
        check.outcome = ui::settings::UpdateCheck::Outcome::upToDate;
        break;
    case UpdateOutcome::failed:
        check.outcome = ui::settings::UpdateCheck::Outcome::failed;
        break;
    }
    // Details are passed on whenever the result has them, whatever the outcome. A missing checksum
    // becomes an empty string, which installUpdate turns back into none.
    if (result.info) {
        const QUrl url(result.info->url);
        check.info = ui::settings::UpdateInfo{.version = result.info->version,
                                              .diskImage = isWebAddress(url) ? url : QUrl(),
                                              .notes = result.info->notes,
                                              .sha256 = result.info->sha256.value_or(QString())};
    }
    check.failure = result.message.value_or(QString());
    return check;
}

// A page over the settings window that takes itself off through its own close.
template <typename Screen, typename Options>
QWidget* page(ShellNavigator* navigator, Options options) {
    // The close callback goes into the options before the screen exists, so it gets a shared
    // holder that is filled after construction. The QPointer in it turns null when the screen is
    // deleted, and a late close then does nothing.
    auto shown = std::make_shared<QPointer<QWidget>>();
    // Replaces any onClose the caller has put into the options.
    options.onClose = [navigator, shown] {
        if (*shown) navigator->close(*shown);
    };
    auto* screen = new Screen(std::move(options));
    *shown = screen;
    return screen;
}

QCoro::Task<bool> saveKit(QString kit) { return ui::downloadRecoveryKit(std::move(kit), ui::downloadsFolder()); }

// The account screens the Sync and account pane opens: the connect dialog, the devices and add-device screens
// on the server this desktop is bound to, and the security screen.
AccountScreens accountScreens(const SettingsArgs& args) {
    // Copied out of `args` one by one, because the lambdas below outlive the reference.
    ShellNavigator* navigator = args.navigator;
    repo::LocalDeskRepo* repo = args.repo;
    // An empty set means that none of the account screens can be opened.
    if (!navigator || !repo) return {};
    TimerSource* timers = args.timers;
    const Clock* clock = args.clock;
    const widgets::HelpLinks help = args.help;
    const auto onRename = args.onRenameDevice;
    const auto onDisconnect = args.onDisconnect;
    const ui::RecoveryKitScreen::Options kit{
        .download = saveKit,
        .copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
        .timers = timers,
        .help = help};
    // Shared with the devices screen, which gets it as its addDevice option. `closed` tells the
    // opener that the page has gone.
    const auto addDevice = [navigator, repo, clock, help](std::function<void()> closed) {
        // Without a master key no page opens, and `closed` is not called either.
        const crypto::SecretBytes* key = repo->syncEngine().masterKey();
        if (!key) return;
        // A self-hosted desktop pairs over its own server, never the hosted one.
        const std::optional<QString> server = repo->syncEngine().syncUrl();
        // Token, account and server are read when the page is opened, not when the settings are
        // built, so an account bound in between is the one used.
        QWidget* screen = page<ui::AddDeviceScreen>(
            navigator,
            ui::AddDeviceScreen::Options{
                .masterKey = *key,
                .tokenFn = repo->accounts().currentToken(),
                .accountId = repo->accounts().binding().userId(),
                .email = repo->accounts().binding().email(),
                .relay = [repo,
                          server](account::TokenSource tokens) -> QCoro::Task<std::shared_ptr<account::HttpRelay>> {
                    // The page opens even without a server; the error is raised only when it asks
                    // for a relay, and reaches whoever awaits that task.
                    if (!server)
                        throw account::AccountError(QStringLiteral("This device is not connected to a sync server."));
                    co_return repo->accounts().onboardingService(*server)->relayWith(std::move(tokens));
                },
                .pairingPage = repo->accounts().endpoints().webPairingPage,
                .clock = clock,
                .help = help});
        // Tied to the page's destruction rather than to its close button, so it also fires when
        // the navigator removes the page in another way.
        QObject::connect(screen, &QObject::destroyed, [closed] { closed(); });
        navigator->pushPage(screen);
    };
    return {
        .showConnectDialog = [navigator, timers](std::function<void()> onCloud,
                                                 ui::ConnectDialog::SelfHost onSelfHost) -> QCoro::Task<void> {
            // The server test's own client, alive while the dialog is.
            QNetworkAccessManager network;
            // Declared after the network manager it uses: the frame destroys its locals in reverse
            // order, so the client goes first.
            sync::ApiClient api(network, *timers);
            co_await ui::showConnectDialog(*navigator, api, std::move(onCloud), std::move(onSelfHost));
        },
        .devicesScreen = [navigator, repo, clock, onRename, addDevice]() -> QWidget* {
            // Unlike adding a device, this page opens without a key too and is then given none.
            const crypto::SecretBytes* key = repo->syncEngine().masterKey();
            return page<ui::DevicesScreen>(
                navigator,
                ui::DevicesScreen::Options{
                    .directory = [repo]() -> QCoro::Task<std::unique_ptr<account::DeviceDirectory>> {
                        // Asked for anew on each call, so the answer follows the present binding.
                        // A null directory becomes an error, so the page never receives one.
                        std::unique_ptr<account::DeviceDirectory> directory = repo->accounts().deviceDirectory();
                        if (!directory)
                            throw account::AccountError(
                                QStringLiteral("This device is not connected to a sync server."));
                        co_return directory;
                    },
                    .hostName = QSysInfo::machineHostName(),
                    .masterKey = key ? std::optional<crypto::SecretBytes>(*key) : std::nullopt,
                    .setDeviceName = [onRename](QString name) -> QCoro::Task<void> {
                        // Nothing is awaited: the returned task is finished as soon as the
                        // callback has returned.
                        if (onRename) onRename(name);
                        co_return;
                    },
                    .appVersion = [repo]() -> QCoro::Task<std::optional<QString>> {
                        std::optional<QString> version = repo->appVersion();
                        co_return version;
                    },
                    .addDevice = addDevice,
                    .downloadPage = QString::fromLatin1(ui::settings::AboutPane::kSite) + QStringLiteral("/download"),
                    .clock = clock,
                    .navigator = navigator});
        },
        .securityScreen = [navigator, repo, kit, onDisconnect]() -> QWidget* {
            // Read when the page is opened. Without a key the page gets an empty one.
            const crypto::SecretBytes* key = repo->syncEngine().masterKey();
            // Borrowed from the repository; the callbacks below keep using it while the page is
            // open.
            account::AccountActions* actions = &repo->accounts().actions();
            ui::SecurityScreen::Options options{
                .masterKey = key ? *key : crypto::SecretBytes(),
                .email = repo->accounts().binding().email().value_or(QString()),
                .changePassphrase = [actions](QString passphrase) { return actions->changePassphrase(passphrase); },
                .navigator = navigator,
                .kit = kit};
            // E-mail, sign-out everywhere and deleting the account belong to the hosted service.
            if (repo->syncEngine().isRefreshable()) {
                options.changeEmail = [actions](QString email) { return actions->changeEmail(email); };
                options.signOutEverywhere = [actions] { return actions->signOutEverywhere(); };
                options.deleteAccount = [actions] { return actions->deleteAccount(); };
                options.onDisconnect = onDisconnect;
            }
            return page<ui::SecurityScreen>(navigator, std::move(options));
        },
    };
}

// Empty both without a repository and when no backup folder is set, so the file choosers need not
// tell the two apart.
std::optional<QString> backupFolderOf(const repo::LocalDeskRepo* repo) {
    return repo ? repo->prefs().backupDir : std::nullopt;
}

// Collects what the panes need from outside. Missing parts do not stop the build: a callback whose
// host, repository or updater is absent answers with a default, does nothing or throws, as its own
// check says.
SettingsServices services(const SettingsArgs& args, QPointer<QWidget> surface) {
    ShellNavigator* navigator = args.navigator;
    platform::HostChannels* host = args.host;
    const platform::HostOs os = args.os;
    repo::LocalDeskRepo* repo = args.repo;
    return {
        .clock = args.clock,
        .timers = args.timers,
        .os = os,
        .help = args.help,
        .openUrl = args.openUrl ? args.openUrl : [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        .reveal =
            [os](const QString& path) {
                // The runner lives only for this call, so revealing must not need it afterwards.
                platform::QProcessRunner runner;
                platform::revealInFileManager(runner, path, os);
            },
        .copyText = [](QString text) -> QCoro::Task<void> {
            QGuiApplication::clipboard()->setText(text);
            co_return;
        },
        // Over the window the settings are in, which stays on top of other programs; until one was used, they open
        // where the backups go.
        .pickFolder = [surface, repo]() { return ui::dialogs::chooseFolder(surface, backupFolderOf(repo)); },
        .pickBackupFile =
            [surface, repo]() {
                return ui::dialogs::chooseFile(surface, QStringLiteral("Tesra backups (*.tesravault)"),
                                               backupFolderOf(repo));
            },
        .documentsFolder = []() -> std::optional<QString> {
            // Qt answers with an empty path when it knows no such folder; that is passed on as no
            // folder rather than as an empty name.
            const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            return documents.isEmpty() ? std::nullopt : std::optional<QString>(documents);
        },
        .accessibilityTrusted = [host](bool prompt) -> QCoro::Task<bool> {
            // Without a host the permission counts as not granted.
            if (!host) co_return false;
            platform::InputInjector input(*host);
            // Awaited here rather than handing the inner task on: `input` lives in this frame and
            // would be destroyed while the question was still running.
            co_return co_await input.inputInjectionAvailable(prompt);
        },
        .openAccessibilitySettings = [host]() -> QCoro::Task<void> {
            if (!host) co_return;
            platform::InputInjector input(*host);
            // Awaited for the same reason, to keep `input` alive until the call is done.
            co_await input.openInputPermissionSettings();
        },
        .runningApps = [host]() -> QCoro::Task<QList<platform::RunningApp>> {
            if (!host) co_return QList<platform::RunningApp>();
            platform::ForegroundApp apps(*host);
            // Here too the wait keeps the local object alive; without a host the list is empty.
            co_return co_await apps.runningApps();
        },
        .unregisterAllHotkeys = args.unregisterAllHotkeys,
        .readVersion = [repo]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> version = repo ? repo->appVersion() : std::nullopt;
            co_return version;
        },
        .checkForUpdate = [check = args.updateCheck](QString version) -> QCoro::Task<ui::settings::UpdateCheck> {
            // Without a release check the pane gets a default result and no request is made.
            if (!check) co_return ui::settings::UpdateCheck{};
            const UpdateResult result = co_await check->checkForUpdate(std::move(version));
            co_return aboutCheck(result);
        },
        .installUpdate = [installer = args.selfUpdate](ui::settings::UpdateInfo info,
                                                       std::function<void(QString)> progress) -> QCoro::Task<void> {
            // Inside a coroutine this is kept in the task and raised where the pane awaits it, not
            // at the call.
            if (!installer) throw SelfUpdateUnsupported();
            // The way back from aboutCheck(): an empty checksum is none again, and an address
            // dropped there arrives as an empty string.
            UpdateInfo update{.version = info.version,
                              .url = info.diskImage.toString(),
                              .notes = info.notes,
                              .sha256 = info.sha256.isEmpty() ? std::nullopt : std::optional(info.sha256)};
            // Named and typed: GCC 12 mishandles a lambda converted inside a co_await.
            const SelfUpdate::Progress report = [progress](const QString& text) {
                // The pane may pass no progress function, and calling an empty one would throw.
                if (progress) progress(text);
            };
            // `report` is a local of the frame, so it stays valid until the installation has
            // ended.
            co_await installer->installUpdate(std::move(update), report);
        },
        .osVersion = [] { return QSysInfo::prettyProductName(); },
        .computerName = []() -> std::optional<QString> {
            // Windows sets this variable; where it is missing there is no computer name, and the
            // pane still has the host name below.
            if (!qEnvironmentVariableIsSet("COMPUTERNAME")) return std::nullopt;
            return qEnvironmentVariable("COMPUTERNAME");
        },
        .hostName = [] { return QSysInfo::machineHostName(); },
        .selfHostLink = [](const QString& syncUrl) { return account::SelfHostLink::build(syncUrl); },
        .confirm = [navigator](ConfirmRequest request) { return ask(navigator, std::move(request)); },
        .pushPage =
            [navigator](QWidget* page) {
                if (navigator) navigator->pushPage(page);
            },
        .showDialog =
            [navigator](QWidget* dialog) {
                if (navigator) navigator->pushDialog(dialog);
            },
        .closeDialog =
            [navigator](QWidget* dialog) {
                // Closes the dialog only while it is on top. A second call, or one made while
                // something covers it, leaves the other pages alone.
                if (navigator && navigator->top() == dialog) navigator->pop();
            },
        .accountScreens = accountScreens(args),
    };
}

// The Voice section over the dictation controller, when there is one to drive. The window builds it once.
std::function<QWidget*()> voicePane(const SettingsArgs& args) {
    // std::function needs a callable that can be copied, but the model can only be moved. The
    // shared pointer around the unique one lets the copies share a single model.
    auto model =
        std::make_shared<std::unique_ptr<ui::settings::VoicePaneModel>>(args.voice ? args.voice->paneModel() : nullptr);
    // An empty function, unlike one that returns null, lets the view know before building that
    // there is no Voice section.
    if (!*model) return {};
    return [model, os = args.os]() -> QWidget* {
        // The first call moves the model into the pane, so a later call finds it gone and gets no
        // pane.
        if (!*model) return nullptr;
        return new ui::settings::VoicePane(
            {.model = std::move(*model),
             .copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
             .os = os});
    };
}

} // namespace

// The returned widget has no parent, so the caller has to take it over. A repository is required
// here, although the helpers above accept none.
QWidget* makeSettingsSurface(SettingsArgs args) {
    auto* surface = new QWidget;
    surface->setObjectName(QStringLiteral("settingsSurface"));
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 0, 0, 0);
    // The surface has to exist before the services, since the file choosers open over it. They
    // hold it as a QPointer, which turns null if it is deleted first.
    SettingsServices wired = services(args, surface);
    auto* view = new ui::settings::SettingsView({.sources = ui::settings::SettingsSources::of(*args.repo),
                                                 .onClose = args.onClose,
                                                 .onConnectCloud = args.onConnect,
                                                 .onDisconnect = args.onDisconnect,
                                                 .onSwitchAccount = args.onSwitchAccount,
                                                 .onRenameDevice = args.onRenameDevice,
                                                 .voicePane = voicePane(args),
                                                 .openOnSync = args.openOnSync,
                                                 .openOnVoice = args.openOnVoice},
                                                std::move(wired), surface);
    // Centred at its own size instead of stretched, so what is left of the surface around it is
    // free for the shadow.
    column->addWidget(view, 0, Qt::AlignCenter);
    // Only where the window leaves a margin, as the shadow is drawn outside the view and would
    // otherwise be cut off.
    if (args.shadowMargin) theme::attachShadow(view, theme::Shadows::window, 0);
    return surface;
}

} // namespace tesra::app
