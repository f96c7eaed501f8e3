#include "data/repo/output/clipboard_scrub.h"

#include "platform/clipboard/clipboard_bridge.h"
#include "util/time/timer_source.h"

namespace tesra::repo {

ClipboardScrub::ClipboardScrub(platform::ClipboardBridge& clipboard, TimerSource& timers)
    : m_clipboard(clipboard), m_timers(timers) {}

ClipboardScrub::~ClipboardScrub() = default;

QCoro::Task<void> ClipboardScrub::arm() {
    cancel();
    const qint64 count = co_await m_clipboard.clipboardSequence();
    if (count == 0) co_return;
    m_timer = m_timers.singleShot(kDelay, [this, count] {
        // Runs on its own; the bridge never throws, so nothing is lost by not awaiting it.
        auto check = clearIfUnchanged(count);
        Q_UNUSED(check);
    });
}

void ClipboardScrub::cancel() {
    if (m_timer) m_timer->cancel();
    m_timer.reset();
}

bool ClipboardScrub::pending() const { return m_timer && m_timer->isActive(); }

QCoro::Task<void> ClipboardScrub::clearIfUnchanged(qint64 armedCount) {
    if (co_await m_clipboard.clipboardSequence() == armedCount) co_await m_clipboard.clearClipboard();
}

} // namespace tesra::repo
