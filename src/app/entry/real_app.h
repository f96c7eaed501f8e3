#pragma once

#include "app/entry/launch_options.h"
#include "app/links/desktop_links.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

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
class DisplayGeometry;
class LoadFailureWindow;
class RealAppState;
class ShellWindow;
class StatusItem;

// What the desktop the application runs on provides: the host's channels, notifications, displays, the tray,
// the desktop's colour scheme, and the few steps only it knows.
struct DesktopPlatform {
    platform::HostChannels& host;
    platform::DesktopNotifier& notifier;
    DisplayGeometry& displays;
    StatusItem& tray;
    theme::PlatformBrightness& brightness;
    // The host shows, raises and hides this window from now on.
    std::function<void(QWidget* window)> adoptWindow;
    // Registers the application as the handler of its links; failures are the platform's to ignore.
    std::function<void()> ensureDesktopEntry;
    std::function<bool(const QUrl& url)> openUrl;
    // Ends the event loop with this status.
    std::function<void(int status)> exit;
    // The system pasteboard whose changes are captured; none: nothing is captured.
    platform::Pasteboard* pasteboard = nullptr;
    // The system-wide hotkey registry; none: no hotkeys.
    platform::GlobalHotkeys* hotkeys = nullptr;
};

// The desktop application: the window prepared hidden, the repository loaded, the application state running
// and deep links coming in. It owns everything it makes and keeps it until the process ends.
class RealApp {
public:
    RealApp(LaunchOptions options, DesktopPlatform platform);
    ~RealApp();
    RealApp(const RealApp&) = delete;
    RealApp& operator=(const RealApp&) = delete;

    // The start-up order: window, desktop entry, repository and binding, the state with its first frame, then
    // the link intake. A repository that cannot be loaded shows why instead, and Quit ends with status 1.
    QCoro::Task<void> run();

    // A later start's arguments: its link goes to the intake, else the window comes forward.
    void takeArguments(const QStringList& arguments);

    // Ends the event loop with `status` once the work that writes into the store and the blob folder from workers
    // (a restore, an import) has stopped: what the end of the loop destroys, none of it still uses. Every way out
    // goes through here: Quit, a signal, the install offer, an update. A second call while the first waits is
    // dropped.
    void quit(int status);

    [[nodiscard]] ShellWindow& window() const { return *m_window; }
    [[nodiscard]] RealAppState* state() const { return m_state.get(); }
    [[nodiscard]] repo::LocalDeskRepo* repo() const { return m_repo.get(); }
    [[nodiscard]] LoadFailureWindow* loadFailure() const { return m_loadFailure.get(); }
    [[nodiscard]] DesktopLinks& links() { return m_links; }

private:
    struct Services;
    void prepareWindow();
    QCoro::Task<void> quitOnceStopped(int status);
    void showLoadFailure(const QString& dataDir, const std::exception_ptr& error);

    LaunchOptions m_options;
    DesktopPlatform m_platform;
    DesktopLinks m_links;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<ShellWindow> m_window;
    std::unique_ptr<repo::LocalDeskRepo> m_repo;
    std::unique_ptr<AccountBinding> m_account;
    std::unique_ptr<RealAppState> m_state;
    std::unique_ptr<LoadFailureWindow> m_loadFailure;
    bool m_quitting = false;
};

} // namespace tesra::app
