#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tesra::platform::linux_host {

class EwmhWindows;

// The "tesra/activate" channel for the application's one window. Without a window every request answers
// false, and the app shell falls back to the window manager itself.
//
// An X11 window takes keys only while it is the active window, so the window is always presented with the
// focus; the window that had it before gets it back when ours is dismissed while it still holds the focus (a
// click into another window has moved the focus on already).
class WindowPresenter {
public:
    explicit WindowPresenter(EwmhWindows& windows) : m_windows(windows) {}

    void setWindow(QWidget* window) { m_window = window; }

    // Raises the window and asks the window manager to give it the focus (_NET_ACTIVE_WINDOW).
    bool activate();
    bool present(bool activate);
    bool dismiss();

private:
    EwmhWindows& m_windows;
    QPointer<QWidget> m_window;
    std::optional<quint32> m_returnTo;
};

} // namespace tesra::platform::linux_host
