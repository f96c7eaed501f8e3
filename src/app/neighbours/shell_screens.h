#pragma once

#include "crypto/secret_bytes.h"
#include "data/account/auth/supabase_auth.h"
#include "data/account/auth/supabase_session.h"
#include "data/account/devices/device_directory.h"
#include "platform/host_os.h"
#include "platform/install/bundle_location.h"
#include "widgets/learn_more.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra

namespace tesra::account {
class HttpRelay;
class OnboardingService;
} // namespace tesra::account

namespace tesra::platform {
class HostChannels;
}

namespace tesra::repo {
class LocalDeskRepo;
}
namespace tesra::search {
class SearchTuning;
}

namespace tesra::app {

class SelfUpdate;
class ShellNavigator;
class UpdateCheck;
class VoiceControl;

// What the shell hands each surface it builds besides the picker. Every surface reports back only through
// these callbacks.

// What a connect of the onboarding flow resolves to: nothing once the repository is bound and the picker
// shows, else the sentence to show.
using ConnectResult = QCoro::Task<std::optional<QString>>;

struct OnboardingArgs {
    // The six connects, each run through the shell, which leaves onboarding after success.
    std::function<ConnectResult(account::SupabaseSession session, QString passphrase)> createVault;
    std::function<ConnectResult(account::SupabaseSession session, QString passphrase)> unlock;
    std::function<ConnectResult(account::SupabaseSession session, QString kitText, QString newPassphrase)> recover;
    std::function<ConnectResult(account::SupabaseSession session, crypto::SecretBytes masterKey)> onPaired;
    std::function<ConnectResult(QString email, QString password, QString passphrase)> unlockWithPassword;
    std::function<ConnectResult(QString email, QString password, QString kitText, QString newPassphrase)>
        recoverWithPassword;
    std::function<void()> onNotNow; // finish without connecting
    std::function<void()> onDemo;   // try with sample data
    bool signInOnly = false;        // open at the sign-in step
    bool joining = false;           // this computer joins an existing vault
    // True: the browser is about to open for sign-in, so the window gets out of its way; false: it came back.
    std::function<QCoro::Task<void>(bool leaving)> browserHandoff;
    std::function<QCoro::Task<void>(bool onTop)> setAlwaysOnTop;
    // What the flow reaches besides the shell: the authentication client, the browser sign-in, the onboarding
    // service on the hosted account API, the host (the Accessibility step), timers and help pages.
    account::SupabaseAuth* auth = nullptr;
    // `browserMissing` is told the sign-in address when no browser opened it; the sign-in waits on.
    std::function<QCoro::Task<account::SupabaseSession>(account::SupabaseProvider provider,
                                                        std::function<void(const QUrl&)> browserMissing)>
        browserSignIn;
    std::function<void(const QString& text)> copyText; // plain text onto the clipboard
    std::function<std::unique_ptr<account::OnboardingService>()> onboarding;
    platform::HostChannels* host = nullptr;
    TimerSource* timers = nullptr;
    widgets::HelpLinks help;
    platform::HostOs os = platform::kHostOs;
};

// The add-device screen, pushed over the window: it hands the vault key to a new device.
struct AddDeviceArgs {
    crypto::SecretBytes masterKey;
    account::TokenSource accessToken;
    std::optional<QString> userId;
    std::optional<QString> email;
    std::function<void()> onClose;
    // The pairing relay on the server this desktop is bound to, sending the given token; fails when none is.
    std::function<QCoro::Task<std::shared_ptr<account::HttpRelay>>(account::TokenSource tokens)> relay;
    QString pairingPage; // the web pairing page of the hosted service
    const Clock* clock = nullptr;
    widgets::HelpLinks help;
    std::function<void(const QString& text)> notify; // the passing notice at the bottom of the window
};

// The recovery kit of a vault this connect created, shown once over the window.
struct RecoveryKitArgs {
    QString kitText;
    std::function<void()> onClose;
    // Saves the kit file; true once written, throws when it could not be.
    std::function<QCoro::Task<bool>(QString kitText)> save;
    std::function<void(const QString& text)> copyText;
    TimerSource* timers = nullptr;
    widgets::HelpLinks help;
};

struct SettingsArgs {
    repo::LocalDeskRepo* repo = nullptr;
    VoiceControl* voice = nullptr;
    ShellNavigator* navigator = nullptr; // dialogs and pages over the settings
    std::function<void()> onClose;
    std::function<void()> onConnect;
    std::function<void()> onDisconnect;
    std::function<void()> onSwitchAccount;
    std::function<void()> onAfterConnect;
    std::function<void(const QString& name)> onRenameDevice;
    bool openOnSync = false;  // start on the Sync and account pane: opened for the account's held items
    bool openOnVoice = false; // start on the Voice pane
    // The window is larger than the panel and clear around it (a compositing desktop): the panel casts the
    // window shadow there. Otherwise the window is exactly the panel.
    bool shadowMargin = false;
    // What the settings window reaches besides the repository.
    platform::HostChannels* host = nullptr;
    const Clock* clock = nullptr;
    TimerSource* timers = nullptr;
    widgets::HelpLinks help;
    std::function<void()> unregisterAllHotkeys;
    platform::HostOs os = platform::kHostOs;
    // Opens an address in the browser or mail program; unset: the desktop's own opener.
    std::function<bool(const QUrl& url)> openUrl;
    // The release check and the installer the About pane runs; unset: a check fails and nothing installs.
    UpdateCheck* updateCheck = nullptr;
    SelfUpdate* selfUpdate = nullptr;
};

struct InstallOfferArgs {
    platform::BundleLocation location = platform::BundleLocation::settled;
    // Copies the application over; on success the process ends, so returning means it failed.
    std::function<void()> install;
    std::function<void()> reveal;
    std::function<void()> quit;
};

struct TuningPanelArgs {
    search::SearchTuning* tuning = nullptr;
    QString vectorModel;
    std::function<void()> onClose;
};

struct VoiceOfferArgs {
    bool dark = false;
    platform::HostOs os = platform::kHostOs; // names the keys
    std::optional<qint64> downloadBytes;     // what turning voice on downloads; 0: the models ship with Tesra
    std::function<void()> onAccept;
    std::function<void()> onDecline;
};

// One factory per surface, so tests can see what each was given and wrap or replace a screen.
struct ShellScreens {
    template <typename Args>
    using Factory = std::function<QWidget*(Args args)>;

    Factory<OnboardingArgs> onboarding;
    Factory<SettingsArgs> settings;
    Factory<InstallOfferArgs> installOffer;
    Factory<TuningPanelArgs> tuningPanel;
    Factory<VoiceOfferArgs> voiceOffer;
    Factory<AddDeviceArgs> addDevice;
    Factory<RecoveryKitArgs> recoveryKit;

    [[nodiscard]] static ShellScreens make();
};

} // namespace tesra::app
