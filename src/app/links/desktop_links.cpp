/*
 * Incoming links pass one scheme check in dispatch, then go either to the installed handler or
 * into a single waiting slot, which onLink empties.
 */
#include "app/links/desktop_links.h"

#include "app/entry/launch_options.h"
#include "platform/log/error_guard.h"

namespace tesra::app {

void DesktopLinks::init(const std::optional<QString>& launchLink) {
    if (m_started) return;
    m_started = true;
    if (launchLink) dispatch(*launchLink);
}

void DesktopLinks::dispatch(const QString& link) {
    if (!isAppLink(link)) return;
    if (!m_handler) {
        m_pending = link;
        return;
    }
    // A failing handler must not take the intake down with it.
    platform::runGuarded([&] { m_handler(link); }, QStringLiteral("deep link"));
}

void DesktopLinks::onLink(Handler handler) {
    m_handler = std::move(handler);
    if (!m_handler || !m_pending) return;
    // The slot is cleared before the call, so a handler that throws or calls onLink again does not
    // get the same link twice.
    const QString link = *std::exchange(m_pending, std::nullopt);
    platform::runGuarded([&] { m_handler(link); }, QStringLiteral("deep link"));
}

} // namespace tesra::app
