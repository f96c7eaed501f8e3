#pragma once

#include "platform/apps/foreground_app.h"
#include "platform/host_os.h"
#include "widgets/learn_more.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra

namespace tesra::ui::settings {

// A newer release the update check found.
struct UpdateInfo {
    QString version;
    QUrl diskImage;
    QString notes;
    QString sha256;
};

// What a manual update check answered; `failure` is the sentence of a failed check (may be empty).
struct UpdateCheck {
    enum class Outcome { available, upToDate, failed };
    Outcome outcome = Outcome::failed;
    std::optional<UpdateInfo> info;
    QString failure;
};

// A question asked in a modal alert dialog over the settings window.
struct ConfirmRequest {
    QString title;
    QString body;
    QString confirmLabel;
    bool danger = false;
};

// The screens of the account side the Sync and account pane opens; each is built by its own part of the
// application, and an unset one leaves its button without an action.
struct AccountScreens {
    // The connect dialog: a hosted sign-in (`onCloud`) or a self-hosted connect, which answers none on success
    // and the failure's text otherwise. Resolves when the dialog has closed.
    std::function<QCoro::Task<void>(std::function<void()> onCloud,
                                    std::function<QCoro::Task<std::optional<QString>>(QString url, QString passphrase,
                                                                                      std::optional<QString> secret)>
                                        onSelfHost)>
        showConnectDialog;
    // The devices and security pages, pushed over the settings window.
    std::function<QWidget*()> devicesScreen;
    std::function<QWidget*()> securityScreen;
};

// Everything outside the repository that the settings window reaches: the platform's pickers, clipboard,
// browser, file manager, host requests, the app shell's update check and installer, and where its dialogs and
// pages go. Tests hand in fakes; `standard` wires the real ones.
struct SettingsServices {
    const Clock* clock = nullptr;
    TimerSource* timers = nullptr;
    platform::HostOs os = platform::kHostOs;
    widgets::HelpLinks help;
    // Opens an address in the browser or mail program; false when it could not.
    std::function<bool(const QUrl&)> openUrl;
    // Reveals a folder in the file manager.
    std::function<void(const QString& path)> reveal;
    // Puts plain text on the clipboard.
    std::function<QCoro::Task<void>(QString text)> copyText;
    // The folder picker and the one-file picker of ".tesravault" files, opened in the last folder used or the backup
    // folder; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> pickFolder;
    std::function<QCoro::Task<std::optional<QString>>()> pickBackupFile;
    // The standard Documents folder, when there is one.
    std::function<std::optional<QString>()> documentsFolder;
    // Whether the application may press keys for the user; `prompt` also asks the system to request it.
    std::function<QCoro::Task<bool>(bool prompt)> accessibilityTrusted;
    std::function<QCoro::Task<void>()> openAccessibilitySettings;
    std::function<QCoro::Task<QList<platform::RunningApp>>()> runningApps;
    // The hotkey facility's unregister-all, so a chord being recorded reaches the recorder.
    std::function<void()> unregisterAllHotkeys;
    // The application's version as the platform reports it; none when it cannot be read.
    std::function<QCoro::Task<std::optional<QString>>()> readVersion;
    std::function<QCoro::Task<UpdateCheck>(QString version)> checkForUpdate;
    // Downloads, verifies and installs the update, reporting each step's text; ends the process on success and
    // throws on failure.
    std::function<QCoro::Task<void>(UpdateInfo info, std::function<void(QString)> progress)> installUpdate;
    std::function<QString()> osVersion;
    std::function<std::optional<QString>()> computerName;
    std::function<QString()> hostName;
    // The link a self-hosted server's QR code carries; unset: the server's address itself.
    std::function<QString(const QString& syncUrl)> selfHostLink;
    // Resolves true only when the confirming action closed the dialog.
    std::function<QCoro::Task<bool>(ConfirmRequest request)> confirm;
    // A page over the whole settings window (licences, devices, security), closed by its back control or Escape.
    std::function<void(QWidget* page)> pushPage;
    // A dialog over a dimmed backdrop (the self-hosted QR card); `close` removes it.
    std::function<void(QWidget* dialog)> showDialog;
    std::function<void(QWidget* dialog)> closeDialog;
    // Where a raised failure of an action goes after the action's own row shows it.
    std::function<void(std::exception_ptr error, const QString& context)> reportError;
    AccountScreens accountScreens;
};

} // namespace tesra::ui::settings
