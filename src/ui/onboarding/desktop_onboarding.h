#pragma once

#include "crypto/secret_bytes.h"
#include "data/account/auth/supabase_auth.h"
#include "data/account/auth/supabase_session.h"
#include "data/account/onboarding/onboarding_flow.h"
#include "platform/host_os.h"
#include "widgets/glyph.h"
#include "widgets/learn_more.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace tesra {
class TimerSource;
}

namespace tesra::account {
class NewDevicePairing;
class OnboardingService;
} // namespace tesra::account

namespace tesra::platform {
class HostChannels;
}

namespace tesra::widgets {
class Hoverable;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui {

class AccessibilityStep;
class ActionButton;
class MessageLine;
class TintBox;
class VaultPassphraseField;

// The steps of the first-run flow, in order.
enum class DesktopStep {
    accessibility,
    doors,
    welcome,
    create,
    confirmEmail,
    oauthCreate,
    noVaultHere,
    signIn,
    chooser,
    passphrase,
    recovery,
    pairCode,
    sas
};

// The first-run flow: the Accessibility permission, a new vault or joining one, signing in or up with the hosted
// authentication service (e-mail and password, or a browser sign-in), then binding the vault on this computer
// with a new passphrase, the vault passphrase, the recovery kit or a key received by pairing with another
// device. It keeps the auth session only until it hands it to a connect callback of the shell; it stores
// nothing.
class DesktopOnboarding final : public QWidget {
    Q_OBJECT
public:
    // A connect callback: nothing once the shell has bound the repository, else the sentence to show.
    using Outcome = QCoro::Task<std::optional<QString>>;
    struct Options {
        account::SupabaseAuth* auth = nullptr;
        // `browserMissing` is told the sign-in address when no browser opened it; the sign-in waits on for it.
        std::function<QCoro::Task<account::SupabaseSession>(account::SupabaseProvider,
                                                            std::function<void(const QUrl&)> browserMissing)>
            browserSignIn;
        // The onboarding service on the hosted account API with this install's device id, made for each use:
        // the vault check, the pairing relay and the check of a paired key.
        std::function<std::unique_ptr<account::OnboardingService>()> onboarding;
        std::function<Outcome(account::SupabaseSession, QString passphrase)> createVault;
        std::function<Outcome(account::SupabaseSession, QString passphrase)> unlock;
        std::function<Outcome(account::SupabaseSession, QString kit, QString passphrase)> recover;
        std::function<Outcome(account::SupabaseSession, crypto::SecretBytes masterKey)> onPaired;
        std::function<Outcome(QString email, QString password, QString passphrase)> unlockWithPassword;
        std::function<Outcome(QString email, QString password, QString kit, QString passphrase)> recoverWithPassword;
        std::function<void()> onNotNow;
        std::function<void()> onDemo;
        bool signInOnly = false;
        bool joining = false;
        std::function<QCoro::Task<void>(bool handedOff)> browserHandoff;
        std::function<QCoro::Task<void>(bool onTop)> setAlwaysOnTop;
        platform::HostChannels* host = nullptr; // the Accessibility step
        platform::HostOs os = platform::kHostOs;
        TimerSource* timers = nullptr;
        widgets::HelpLinks help;
        std::function<void(const QString& text)> copyText; // plain text onto the clipboard
    };

    explicit DesktopOnboarding(Options options, QWidget* parent = nullptr);
    ~DesktopOnboarding() override;

    // The shell replaced the flow: the watcher stops, late answers change nothing, the auth session is dropped.
    void close();

    [[nodiscard]] DesktopStep step() const { return m_step; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool joining() const { return m_joining; }
    [[nodiscard]] std::optional<QString> error() const { return m_error; }
    [[nodiscard]] std::optional<QString> info() const { return m_info; }
    [[nodiscard]] bool canRetry() const { return bool(m_retry); }
    [[nodiscard]] const std::optional<account::SupabaseSession>& session() const { return m_session; }
    [[nodiscard]] const std::optional<QString>& checkCode() const { return m_sas; }
    // The sign-in address offered to copy while a browser sign-in waits without a browser.
    [[nodiscard]] const std::optional<QString>& browserLink() const { return m_browserLink; }
    [[nodiscard]] bool pairingOpen() const { return m_pairing != nullptr; }

private:
    void go(DesktopStep step);
    void startBusy(bool clearInfo = false);
    void fail(const QString& sentence);
    // Shows an e-mail's sentence: where it went, or why it did not.
    void tell(const account::AccountResult<QString>& done);
    // Whether the flow closed or went while it waited, so a late answer changes nothing.
    [[nodiscard]] static bool gone(const QPointer<DesktopOnboarding>& self);
    // Each step's page is a row of the table in pages(): its parts, top to bottom.
    struct Part;
    struct Page;
    [[nodiscard]] std::vector<Page> pages();
    void build();
    void clearPage();
    void add(const Part& part);
    void refresh();
    // Starts an action nobody awaits through the error guard: what it throws is logged, and the page leaves its
    // busy state and says so instead of waiting for good.
    void start(QCoro::Task<void> action);
    QCoro::Task<void> guard(QCoro::Task<void> action);
    QCoro::Task<void> run(std::function<Outcome()> action);
    QCoro::Task<void> signInEmail();
    QCoro::Task<void> signUpEmail();
    QCoro::Task<void> startOAuth(account::SupabaseProvider provider);
    void offerBrowserLink(const QUrl& link);
    void copyBrowserLink();
    QCoro::Task<void> routeAfterAuth();
    QCoro::Task<void> forgotPassword();
    QCoro::Task<void> resendConfirmation();
    void useAnotherAccount();
    QCoro::Task<void> connectPairCode();
    QCoro::Task<void> confirmPairSas();
    QCoro::Task<void> handOverPairedKey(account::SupabaseSession session);
    void rejectPairSas();
    void dropPairing();
    void pickDoor(bool joining);
    // Reads the e-mail (trimmed) and password fields; when either is empty shows `missingSentence` instead.
    bool takeCredentials(const QString& missingSentence);
    void submitCreate();
    void submitSignIn();
    void submitOauthCreate();
    void submitPassphrase();
    void submitRecovery();
    [[nodiscard]] bool open() const { return m_open; }

    // Page parts.
    QWidget* header(const QString& title, const QString& subtitle, bool centred = false, qreal size = 21);
    // A full-width button of the page, or one placed in `row` (a line of buttons that share its width).
    ActionButton* button(const QString& label, bool primary, std::function<void()> action, const char* name,
                         QWidget* row = nullptr);
    QWidget* door(widgets::Glyph icon, const QString& title, const QString& description, std::function<void()> action,
                  const char* name);
    void banners(bool centred = false);
    void back(const QString& label, std::function<void()> action);
    void field(QWidget* field);
    void addAccessibility();
    void addOAuthButtons();
    void addLostPassphraseHelp();
    void addCheckCode();
    void addSasChoices();

    Options m_options;
    account::OnboardingFlow m_flow;
    bool m_open = true;
    DesktopStep m_step = DesktopStep::accessibility;
    bool m_joining;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_info;
    std::function<void()> m_retry;
    QString m_email;
    QString m_password;
    QString m_pendingEmail;
    std::optional<account::SupabaseSession> m_session;
    bool m_signedIn = false;
    // Shared with the waits in flight, which may outlive the flow.
    std::shared_ptr<account::NewDevicePairing> m_pairing;
    std::optional<QString> m_sas;
    std::optional<QString> m_browserLink;
    // The key the pairing brought, verified, while the shell's hand-off of it has not succeeded yet.
    std::optional<crypto::SecretBytes> m_pairedKey;

    // The six inputs live as long as the flow; each page borrows those it shows.
    QLineEdit* m_emailField;
    QLineEdit* m_passwordField;
    VaultPassphraseField* m_newPassphrase;
    QLineEdit* m_passphraseField;
    QLineEdit* m_repeatField;
    QPlainTextEdit* m_kitField;
    QLineEdit* m_pairCodeField;

    QWidget* m_column;
    QVBoxLayout* m_layout;
    AccessibilityStep* m_accessibility = nullptr;
    // Controls of the page shown, given back their actions when busy clears.
    QList<std::pair<QPointer<widgets::Hoverable>, std::function<void()>>> m_controls;
    QList<QPointer<ActionButton>> m_buttons;
    MessageLine* m_errorBanner = nullptr;
    QWidget* m_copyLink = nullptr;
    MessageLine* m_infoBanner = nullptr;
    QWidget* m_errorBox = nullptr;
    QWidget* m_infoBox = nullptr;
    QWidget* m_retryButton = nullptr;
    QWidget* m_waiting = nullptr;
    QWidget* m_divider = nullptr;    // the welcome's "or" line
    QWidget* m_sasChoices = nullptr; // the sas step's two answers, hidden while the key is awaited
};

} // namespace tesra::ui
