/*
 * Shows, raises and hides one window while keeping track of where the focus should go afterwards.
 * present remembers the window that was active, and dismiss hands the focus back to it and forgets
 * it. Alongside, a native event filter watches focus events for the same window and repairs Qt's
 * idea of the active window when it lags behind the server.
 */
#include "platform/linux/window_presenter.h"

#include "platform/linux/ewmh_windows.h"
#include "platform/linux/x11_session.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

namespace tesra::platform::linux_host {

WindowPresenter::~WindowPresenter() {
    if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void WindowPresenter::setWindow(QWidget* window) {
    m_window = window;
    // Installed once, however often the window is replaced, because the filter reads m_window
    // afresh for each event.
    if (!m_filtering && window && qtXcbConnection()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    }
}

bool WindowPresenter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (!m_window || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type only marks events sent by another client, so it is masked off
    // before comparing.
    if ((event->response_type & 0x7f) != XCB_FOCUS_IN) return false;
    const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
    // A focus that only follows the pointer is no focus Qt acts on either.
    if (focus->detail == XCB_NOTIFY_DETAIL_POINTER || !m_window->testAttribute(Qt::WA_WState_Created) ||
        focus->event != xcb_window_t(m_window->winId()))
        return false;
    // Looked at once Qt has handled the event: only a focus Qt dropped is taken up here.
    QTimer::singleShot(0, m_window, [window = m_window] {
        // The window may have been hidden, destroyed or made active between the event and this
        // deferred call, so its state is checked again.
        if (!window || !window->isVisible() || QApplication::activeWindow() == window) return;
        // If Qt's focus window is a different one, this is not the stale state being repaired, and
        // the active window is left alone.
        if (QGuiApplication::focusWindow() != window->windowHandle()) return;
        QApplication::setActiveWindow(window);
    });
    return false;
}

bool WindowPresenter::activate() {
    if (!m_window || !m_window->isVisible()) return false;
    m_window->raise();
    m_window->activateWindow();
    return true;
}

bool WindowPresenter::present(bool /*activate*/) {
    if (!m_window) return false;
    if (!m_window->isActiveWindow()) {
        const std::optional<quint32> active = m_windows.activeWindow();
        // Written only while our window is inactive, so presenting it twice in a row keeps the
        // window remembered the first time.
        m_returnTo = active && *active != quint32(m_window->winId()) ? active : std::nullopt;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return true;
}

bool WindowPresenter::dismiss() {
    if (!m_window) return false;
    // Read before hide(), since hiding makes the window inactive and the answer would then be
    // false.
    const bool hadFocus = m_window->isActiveWindow();
    m_window->hide();
    if (hadFocus && m_returnTo) m_windows.requestActivation(*m_returnTo);
    m_returnTo.reset();
    return true;
}

} // namespace tesra::platform::linux_host
