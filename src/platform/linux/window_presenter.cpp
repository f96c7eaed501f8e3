#include "platform/linux/window_presenter.h"

namespace tesra::platform::linux_host {

bool WindowPresenter::activate() {
    if (!m_window || !m_window->isVisible()) return false;
    m_window->raise();
    m_window->activateWindow();
    return true;
}

bool WindowPresenter::present(bool activateIt) {
    if (!m_window) return false;
    m_window->show();
    m_window->raise();
    if (activateIt) m_window->activateWindow();
    return true;
}

bool WindowPresenter::dismiss() {
    if (!m_window) return false;
    m_window->hide();
    return true;
}

} // namespace tesra::platform::linux_host
