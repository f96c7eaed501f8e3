#pragma once

#include "platform/linux/desktop_entries.h"
#include "platform/linux/x11_session.h"

#include <QList>
#include <QString>

#include <optional>

namespace tesra::platform::linux_host {

// An application as a top-level window names it: the id stands where macOS has a bundle identifier.
struct WindowApp {
    QString bundleId;
    QString name;
    friend bool operator==(const WindowApp&, const WindowApp&) = default;
};

// The client window that typed keys go to: its WM_CLASS, and whether it is a window of this process.
struct FocusedClient {
    QByteArray wmClass;
    bool ours = false;
};

// The frontmost and the running applications as the window manager publishes them (_NET_ACTIVE_WINDOW,
// _NET_CLIENT_LIST), each named by the desktop entry of its WM_CLASS, or by the WM_CLASS itself when no entry
// matches. A window of this process is this application.
class EwmhWindows {
public:
    explicit EwmhWindows(DesktopEntries entries = DesktopEntries());

    // None when no window is active or the window manager publishes nothing.
    [[nodiscard]] std::optional<WindowApp> frontmost();
    // One entry per application, in the window manager's order.
    [[nodiscard]] QList<WindowApp> running();
    // The active window's id; none when none is active or the window manager publishes nothing.
    [[nodiscard]] std::optional<quint32> activeWindow();
    // The title `window` shows (_NET_WM_NAME, else WM_NAME); none when it has none.
    [[nodiscard]] std::optional<QString> windowTitle(quint32 window);
    // The process that owns `window`, as it says (_NET_WM_PID); none when it does not.
    [[nodiscard]] std::optional<qint64> windowPid(quint32 window);
    // Asks the window manager to activate `window`, as a pager or task bar does; false outside X11.
    bool requestActivation(quint32 window);
    // The top-level window holding the X server's input focus (the focus may sit on a child of it), or the active
    // window while the focus is on none; none when neither names a client window.
    [[nodiscard]] std::optional<FocusedClient> focusedClient();

private:
    [[nodiscard]] std::optional<WindowApp> appOf(quint32 window);
    [[nodiscard]] bool isOurs(quint32 window);
    [[nodiscard]] QList<quint32> rootWindows(const char* property) const;

    XcbConnection m_connection;
    quint32 m_root = 0;
    DesktopEntries m_entries;
};

// The application of a WM_CLASS value (instance and class, each NUL-terminated): the class, lower-cased, is the
// id and the class as written the name; the instance stands in when the class is empty.
[[nodiscard]] std::optional<WindowApp> appFromWmClass(const QByteArray& wmClass);

} // namespace tesra::platform::linux_host
