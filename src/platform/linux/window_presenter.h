#pragma once

#include <QPointer>
#include <QWidget>

namespace tesra::platform::linux_host {

// The "tesra/activate" channel for the application's one window. Without a window every request answers
// false, and the app shell falls back to the window manager itself.
class WindowPresenter {
public:
    void setWindow(QWidget* window) { m_window = window; }

    // Raises the window and asks the window manager to give it the focus (_NET_ACTIVE_WINDOW).
    bool activate();
    bool present(bool activate);
    bool dismiss();

private:
    QPointer<QWidget> m_window;
};

} // namespace tesra::platform::linux_host
