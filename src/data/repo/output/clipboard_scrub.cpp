#include "data/repo/output/clipboard_scrub.h"

#include "data/repo/output/toolkit_clipboard.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "util/time/timer_source.h"

namespace tesra::repo {

ClipboardScrub::ClipboardScrub(platform::ClipboardBridge& clipboard, const ToolkitClipboard& toolkit,
                               TimerSource& timers)
    : m_clipboard(clipboard), m_toolkit(toolkit), m_timers(timers) {}

ClipboardScrub::~ClipboardScrub() = default;

QCoro::Task<void> ClipboardScrub::arm(std::optional<QString> written) {
    cancel();
    const qint64 count = co_await m_clipboard.clipboardSequence();
    if (count == 0 && !written) co_return;
    m_timer = m_timers.singleShot(kDelay, [this, count, written] {
        // Runs on its own; the bridge never throws, so nothing is lost by not awaiting it.
        auto check = clearIfUnchanged(count, written);
        Q_UNUSED(check);
    });
}

void ClipboardScrub::cancel() {
    if (m_timer) m_timer->cancel();
    m_timer.reset();
}

bool ClipboardScrub::pending() const { return m_timer && m_timer->isActive(); }

QCoro::Task<void> ClipboardScrub::clearIfUnchanged(qint64 armedCount, std::optional<QString> written) {
    const qint64 count = co_await m_clipboard.clipboardSequence();
    const bool unchanged = armedCount != 0 && count != 0 ? count == armedCount : written && m_toolkit.text() == written;
    if (unchanged) co_await m_clipboard.clearClipboard();
}

} // namespace tesra::repo
