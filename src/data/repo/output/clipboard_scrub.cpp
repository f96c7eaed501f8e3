/*
 * Schedules a delayed clear of the pasteboard and carries it out only if the content still counts
 * as ours. arm() records the change count and the written text, then starts the timer. The timer
 * or runPendingNow() leads to start(), which hands copies of that state to a static coroutine.
 */
#include "data/repo/output/clipboard_scrub.h"

#include "data/repo/output/toolkit_clipboard.h"
#include "util/time/timer_source.h"

namespace tesra::repo {

ClipboardScrub::ClipboardScrub(platform::ClipboardBridge& clipboard, const ToolkitClipboard& toolkit,
                               TimerSource& timers)
    : m_clipboard(clipboard), m_toolkit(toolkit), m_timers(timers) {}

ClipboardScrub::~ClipboardScrub() { m_lifetime.end(); }

QCoro::Task<void> ClipboardScrub::arm(std::optional<QString> written) {
    cancel();
    const Lifetime::Watch alive = m_lifetime.watch();
    const qint64 count = co_await m_clipboard.clipboardSequence();
    // Must come before any member is touched: this object may have been destroyed while the host
    // was answering.
    co_await alive;
    if (count == 0 && !written) co_return;
    m_armedCount = count;
    m_armedWritten = std::move(written);
    m_timer = m_timers.singleShot(kDelay, [this] { start(); });
}

void ClipboardScrub::runPendingNow() {
    if (!pending()) return;
    // Stops the timer so the check does not run a second time; the armed count and text survive
    // the cancel for start() to use.
    cancel();
    start();
}

void ClipboardScrub::start() {
    // Runs on its own; the bridge never throws, so nothing is lost by not awaiting it.
    auto check = clearIfUnchanged(m_clipboard, m_armedCount, m_armedWritten, m_toolkit.text());
    Q_UNUSED(check);
}

void ClipboardScrub::cancel() {
    if (m_timer) m_timer->cancel();
    m_timer.reset();
}

bool ClipboardScrub::pending() const { return m_timer && m_timer->isActive(); }

QCoro::Task<void> ClipboardScrub::clearIfUnchanged(platform::ClipboardBridge clipboard, qint64 armedCount,
                                                   std::optional<QString> written, std::optional<QString> textNow) {
    const qint64 count = co_await clipboard.clipboardSequence();
    // Armed at 7, a count of 7 clears and 8 does not. If either count is 0 the texts decide, and
    // without a written text nothing is cleared.
    const bool unchanged = armedCount != 0 && count != 0 ? count == armedCount : written && textNow == written;
    if (unchanged) co_await clipboard.clearClipboard();
}

} // namespace tesra::repo
