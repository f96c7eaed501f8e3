#pragma once

#include "app/neighbours/shell_screens.h"
#include "platform/host_os.h"
#include "platform/install/bundle_location.h"
#include "ui/popup/popup_host.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra
namespace tesra::platform {
class DesktopNotifier;
class HostChannels;
class GlobalHotkeys;
class Pasteboard;
} // namespace tesra::platform
namespace tesra::repo {
class LocalDeskRepo;
}
namespace tesra::theme {
class PlatformBrightness;
}

namespace tesra::app {

class AccountBinding;
class DesktopLinks;
class DisplayGeometry;
class SelfUpdate;
class ShellWindow;
class StatusItem;
class UpdateCheck;
class VoiceControl;

// Everything the application state is built from. The references must outlive the state.
struct ShellDeps {
    repo::LocalDeskRepo& repo;
    platform::HostChannels& host;
    const Clock& clock;
    TimerSource& timers;
    platform::DesktopNotifier& notifier;
    DisplayGeometry& displays;
    ShellWindow& window;
    StatusItem& tray;
    AccountBinding& account;
    theme::PlatformBrightness& brightness;
    DesktopLinks& links;
    // Makes the voice controller over the repository when the state starts.
    std::function<std::unique_ptr<VoiceControl>(repo::LocalDeskRepo&)> makeVoice;
    ShellScreens screens = ShellScreens::make();
    // The picker's services: clock, timers, help pages, sound, its dialogs, the drag tracker.
    ui::PopupServices popupServices;
    // Where the running program lies when the offer to install it applies.
    std::optional<platform::BundleLocation> installOffer;
    platform::HostOs os = platform::kHostOs;
    // The install offer's actions; absent where no offer ever applies.
    std::function<void()> installIntoApplications;
    std::function<void()> revealApplicationsFolder;
    // Opens a help page in the browser; false when it could not.
    std::function<bool(const QUrl& url)> openUrl;
    // Opens the sign-in page in the browser and answers, once the desktop's opener has, whether it did; absent:
    // `openUrl`.
    std::function<QCoro::Task<bool>(QUrl url)> openBrowser;
    // Ends the process once the window is gone (quit).
    std::function<void()> endProcess;
    // The system pasteboard whose changes are captured; none: nothing is captured.
    platform::Pasteboard* pasteboard = nullptr;
    // The system-wide hotkey registry; none: no hotkeys.
    platform::GlobalHotkeys* hotkeys = nullptr;
    // The release check and the installer the daily update check runs; either missing: no update checks.
    UpdateCheck* updateCheck = nullptr;
    SelfUpdate* selfUpdate = nullptr;
    // The running version the release manifest is compared with.
    std::function<QString()> runningVersion;
    // Saves a new vault's recovery kit file; none: into the Downloads folder.
    std::function<QCoro::Task<bool>(QString kitText)> saveRecoveryKit;
};

} // namespace tesra::app
