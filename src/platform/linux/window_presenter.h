#pragma once

#include <QAbstractNativeEventFilter>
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
//
// Qt can lose track of the window's activation across a hide: the widget layer drops the window as its active
// window at once, but the focus the X server takes from it on unmapping does not always reach Qt, which then still
// counts the window as the focused one. When the window is shown and the server gives it the focus again, Qt sees
// no change and never makes it active, so the window has the X focus yet takes no keys (the search box stays dead
// until the user clicks into it). The presenter watches the server's FocusIn for the window and, finding Qt in that
// state, makes the window active itself.
class WindowPresenter final : public QAbstractNativeEventFilter {
public:
    explicit WindowPresenter(EwmhWindows& windows) : m_windows(windows) {}
    ~WindowPresenter() override;
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    void setWindow(QWidget* window);

    // Raises the window and asks the window manager to give it the focus (_NET_ACTIVE_WINDOW).
    bool activate();
    bool present(bool activate);
    bool dismiss();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool m_filtering = false;
    EwmhWindows& m_windows;
    QPointer<QWidget> m_window;
    std::optional<quint32> m_returnTo;
};

} // namespace tesra::platform::linux_host
