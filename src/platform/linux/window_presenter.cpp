#include "platform/linux/window_presenter.h"

#include "platform/linux/ewmh_windows.h"

namespace tesra::platform::linux_host {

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
        m_returnTo = active && *active != quint32(m_window->winId()) ? active : std::nullopt;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return true;
}

bool WindowPresenter::dismiss() {
    if (!m_window) return false;
    const bool hadFocus = m_window->isActiveWindow();
    m_window->hide();
    if (hadFocus && m_returnTo) m_windows.requestActivation(*m_returnTo);
    m_returnTo.reset();
    return true;
}

} // namespace tesra::platform::linux_host
