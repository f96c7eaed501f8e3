// The account hand-offs: the account screens talk to the account service themselves, but the window, its size,
// its surface and the status menu are the state's. Finishing a connect, its follow-up (the notice about the
// previous account's items, this device's registration, the device count, the recovery kit of a new vault),
// switching the account, the browser sign-in, and the add-device screen.
#include "app/shell/real_app_state.h"

#include "app/neighbours/account_binding.h"
#include "app/window/shell_navigator.h"
#include "app/window/shell_window.h"
#include "crypto/recovery_kit.h"
#include "data/account/oauth/oauth_flow.h"
#include "data/account/onboarding/onboarding_service.h"
#include "data/repo/demo/demo_seed.h"
#include "data/repo/local_desk_repo.h"
#include "data/sync/engine/sync_engine.h"
#include "platform/log/app_log.h"
#include "platform/system/app_activation.h"
#include "ui/onboarding/recovery_kit_screen.h"
#include "ui/text/failure_sentence.h"
#include "util/text/counted.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QGuiApplication>

namespace tesra::app {

namespace {

// An opener that answers at once, as one that knows no better than whether it started the opener.
QCoro::Task<bool> answered(bool opened) { co_return opened; }

// Carries the end of an account screen to the coroutine that showed it: the navigator closed it, or it went with
// the window. It belongs to that coroutine, not to the screen or the navigator: an awaited signal is delivered
// queued, and one sent by an object being deleted would be dropped with it, leaving the coroutine waiting for good.
class ScreenEnded final : public QObject {
    Q_OBJECT
public:
    ScreenEnded(ShellNavigator& navigator, QWidget* screen) {
        connect(&navigator, &ShellNavigator::routeClosed, this, [this, screen](QWidget* closed) {
            if (closed == screen) end();
        });
        connect(screen, &QObject::destroyed, this, &ScreenEnded::end);
    }
    void end() {
        if (m_ended) return;
        m_ended = true;
        emit ended();
    }
signals:
    void ended();

private:
    bool m_ended = false;
};

} // namespace

QCoro::Task<std::optional<QString>> RealAppState::doDesktopConnect(QCoro::Task<void> connect) {
    QPointer<RealAppState> alive(this);
    std::optional<QString> failure;
    try {
        co_await std::move(connect);
        if (alive) {
            rebuildMenu();
            m_onboarding = false;
            backToPicker();
            co_await afterDesktopConnect();
        }
    } catch (const std::exception& error) {
        failure = ui::failureSentence(error, QStringLiteral("account connect"));
    }
    co_return failure;
}

QCoro::Task<void> RealAppState::afterDesktopConnect() {
    QPointer<RealAppState> alive(this);
    AccountBinding& account = m_deps.account;
    if (const int hidden = account.hiddenPreviousItems(); hidden > 0) {
        notify(QStringLiteral("Your previous items are tucked away"),
               tesra::text::counted(hidden, u"item", u"items") +
                   (hidden == 1 ? QStringLiteral(" from your last account is hidden")
                                : QStringLiteral(" from your last account are hidden")) +
                   QStringLiteral(" on this device, not uploaded here. Choose what to do in Settings."));
    }
    co_await account.ensureDeviceRegistered(false);
    if (!alive) co_return;
    launch(refreshDeviceCount(), QStringLiteral("device count"));

    const crypto::SecretBytes* key = account.masterKey();
    if (!account.vaultCreated() || !key) co_return;
    // Cleared before the screen shows, so the kit is shown once per vault made, whatever happens next.
    account.clearVaultCreated();
    const QString kit = crypto::RecoveryKit::fromMk(*key, account.email().value_or(QString()));
    // Named before the co_await: GCC 12 destroys a temporary of a co_await expression twice.
    AccountScreenMaker make = [this, kit](std::function<void()> close) {
        return m_deps.screens.recoveryKit(
            {.kitText = kit,
             .onClose = std::move(close),
             .save = m_deps.saveRecoveryKit
                         ? m_deps.saveRecoveryKit
                         : [](QString text) { return ui::downloadRecoveryKit(text, ui::downloadsFolder()); },
             .copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
             .timers = &m_deps.timers,
             .help = m_deps.popupServices.helpLinks});
    };
    co_await showAccountScreen(std::move(make));
}

void RealAppState::switchAccount() {
    m_deps.account.disconnectSync();
    rebuildMenu();
    m_settingsOpen = false;
    m_settingsOnVoice = false;
    m_settingsOnSync = false;
    openOnboarding(false, false);
}

QCoro::Task<void> RealAppState::oauthBrowserHandoff(bool leaving) {
    // The window's moves never fail the sign-in.
    QPointer<RealAppState> alive(this);
    try {
        if (leaving) {
            m_visible = false;
            co_await dismiss();
            co_return;
        }
        m_deps.window.setAlwaysOnTop(true);
        co_await present(true);
        if (alive) m_visible = true;
    } catch (const std::exception&) {
    }
}

QCoro::Task<account::SupabaseSession> RealAppState::browserSignIn(account::SupabaseProvider provider,
                                                                  std::function<void(const QUrl&)> browserMissing) {
    std::function<QCoro::Task<bool>(QUrl)> open = m_deps.openBrowser;
    if (!open && m_deps.openUrl) open = [launch = m_deps.openUrl](QUrl url) { return answered(launch(url)); };
    account::OAuthFlow flow({.auth = m_deps.repo.accounts().auth(),
                             .timers = m_deps.timers,
                             .log = platform::AppLog::process(),
                             .host = m_deps.host,
                             .openUrl = std::move(open),
                             .browserMissing = std::move(browserMissing)});
    account::SupabaseSession session = co_await flow.signInWithProvider(provider);
    co_return session;
}

namespace {

QCoro::Task<std::shared_ptr<account::HttpRelay>> relayOnBoundServer(repo::LocalDeskRepo& repo,
                                                                    account::TokenSource tokens) {
    // The bound server, never the hosted one: a self-hosted desktop's token must not leave for another server.
    const std::optional<QString> server = repo.syncEngine().syncUrl();
    if (!server) throw account::AccountError(QStringLiteral("This device is not connected to a sync server."));
    co_return repo.accounts().onboardingService(*server)->relayWith(std::move(tokens));
}

} // namespace

QCoro::Task<void> RealAppState::openAddDevice() {
    const crypto::SecretBytes* key = m_deps.account.masterKey();
    if (!key) co_return;
    repo::LocalDeskRepo* repo = &m_deps.repo;
    AddDeviceArgs args{
        .masterKey = *key,
        .accessToken = m_deps.account.accessToken(),
        .userId = m_deps.account.userId(),
        .email = m_deps.account.email(),
        .relay = [repo](account::TokenSource tokens) { return relayOnBoundServer(*repo, std::move(tokens)); },
        .pairingPage = m_deps.repo.accounts().endpoints().webPairingPage,
        .clock = &m_deps.clock,
        .help = m_deps.popupServices.helpLinks,
        .notify = [this](const QString& text) { snack(text); }};
    toAppMode();
    QPointer<RealAppState> alive(this);
    AccountScreenMaker make = [this, args = std::move(args)](std::function<void()> close) mutable {
        args.onClose = std::move(close);
        return m_deps.screens.addDevice(std::move(args));
    };
    co_await showAccountScreen(std::move(make));
    if (alive) co_await refreshDeviceCount();
}

QCoro::Task<void> RealAppState::showAccountScreen(AccountScreenMaker make) {
    QPointer<RealAppState> alive(this);
    m_accountScreenOpen = true;
    sizeWindow(kAccountScreenSize);
    co_await present(true);
    if (!alive) co_return;
    m_visible = true;

    ShellNavigator& navigator = m_deps.window.navigator();
    auto page = std::make_shared<QPointer<QWidget>>();
    *page = make([&navigator, page] { navigator.close(*page); });
    QWidget* const shown = *page;
    navigator.pushPage(shown);
    if (*page) {
        ScreenEnded ending(navigator, shown);
        co_await qCoro(&ending, &ScreenEnded::ended);
    }
    // The screen may have gone with the window and this state.
    if (!alive) co_return;
    m_accountScreenOpen = false;
    sizeWindow(popupDims());
}

QCoro::Task<void> RealAppState::refreshDeviceCount() {
    if (!m_deps.account.hasServer()) {
        m_deviceCount.set(std::nullopt);
        co_return;
    }
    QPointer<RealAppState> alive(this);
    const std::optional<int> count = co_await m_deps.account.deviceCount();
    // A list that could not be read leaves the last count.
    if (alive && count) m_deviceCount.set(count);
}

OnboardingArgs RealAppState::onboardingArgs() {
    AccountBinding& account = m_deps.account;
    return {
        .createVault =
            [this, &account](account::SupabaseSession session, QString passphrase) {
                return doDesktopConnect(
                    account.connectSupabaseSession(std::move(session), std::move(passphrase), true));
            },
        .unlock =
            [this, &account](account::SupabaseSession session, QString passphrase) {
                return doDesktopConnect(
                    account.connectSupabaseSession(std::move(session), std::move(passphrase), false));
            },
        .recover =
            [this, &account](account::SupabaseSession session, QString kitText, QString newPassphrase) {
                return doDesktopConnect(account.connectSupabaseSessionWithKit(std::move(session), std::move(kitText),
                                                                              std::move(newPassphrase)));
            },
        .onPaired =
            [this, &account](account::SupabaseSession session, crypto::SecretBytes masterKey) {
                return doDesktopConnect(account.connectSupabaseSessionWithMk(std::move(session), std::move(masterKey)));
            },
        .unlockWithPassword =
            [this, &account](QString email, QString password, QString passphrase) {
                return doDesktopConnect(
                    account.connectSupabase(std::move(email), std::move(password), std::move(passphrase)));
            },
        .recoverWithPassword =
            [this, &account](QString email, QString password, QString kitText, QString newPassphrase) {
                return doDesktopConnect(account.connectSupabaseWithKit(std::move(email), std::move(password),
                                                                       std::move(kitText), std::move(newPassphrase)));
            },
        .onNotNow =
            [this] {
                m_onboarding = false;
                m_onboardingAtSignIn = false;
                m_onboardingToWelcome = false;
                backToPicker();
            },
        .onDemo =
            [this] {
                m_deps.repo.demo().seedIfEmpty();
                m_onboarding = false;
                backToPicker();
            },
        .signInOnly = m_onboardingAtSignIn,
        .joining = m_onboardingToWelcome,
        .browserHandoff = [this](bool leaving) { return oauthBrowserHandoff(leaving); },
        .setAlwaysOnTop = [this](bool onTop) -> QCoro::Task<void> {
            m_deps.window.setAlwaysOnTop(onTop);
            co_return;
        },
        .auth = &m_deps.repo.accounts().auth(),
        .browserSignIn =
            [this](account::SupabaseProvider provider, std::function<void(const QUrl&)> browserMissing) {
                return browserSignIn(provider, std::move(browserMissing));
            },
        .copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
        .onboarding = [this] { return m_deps.repo.accounts().onboardingService(); },
        .host = &m_deps.host,
        .timers = &m_deps.timers,
        .help = m_deps.popupServices.helpLinks,
        .os = m_deps.os,
    };
}

} // namespace tesra::app

#include "real_app_state_account.moc"
