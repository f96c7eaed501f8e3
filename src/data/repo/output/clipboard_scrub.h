#pragma once

#include "platform/clipboard/clipboard_bridge.h"
#include "util/coro/lifetime.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tesra {
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::repo {

class ToolkitClipboard;

// Clears a secret we put on the pasteboard once it has sat there for 30 s, but only while the pasteboard still
// holds what we wrote: the change count is read when armed and again when the timer fires, and anything
// copied since (by us or another application) is left alone. When the host cannot tell the change count, the
// pasteboard's text is compared with the secret instead, so the secret is not left there for good. At most one
// scrub is pending.
class ClipboardScrub {
public:
    static constexpr std::chrono::seconds kDelay{30};

    ClipboardScrub(platform::ClipboardBridge& clipboard, const ToolkitClipboard& toolkit, TimerSource& timers);
    ~ClipboardScrub();

    // `written`: the text just put on the pasteboard, for when the change count cannot be read (0). Without
    // either, nothing could later prove the pasteboard unchanged and no scrub is armed.
    QCoro::Task<void> arm(std::optional<QString> written);
    // Every later pasteboard write of ours calls this first, so a scrub never clears our newer content.
    void cancel();
    [[nodiscard]] bool pending() const;
    // At quit: a pending scrub runs now, so the secret is not left on the pasteboard. It needs only the host,
    // which outlives this object, and may finish after it is gone.
    void runPendingNow();

private:
    void start();
    // Takes the bridge by value (it refers only to the host) and the toolkit's text as it is now, so it never
    // touches this object.
    static QCoro::Task<void> clearIfUnchanged(platform::ClipboardBridge clipboard, qint64 armedCount,
                                              std::optional<QString> written, std::optional<QString> textNow);

    platform::ClipboardBridge& m_clipboard;
    const ToolkitClipboard& m_toolkit;
    TimerSource& m_timers;
    std::unique_ptr<TimerHandle> m_timer;
    qint64 m_armedCount = 0;
    std::optional<QString> m_armedWritten;
    Lifetime m_lifetime;
};

} // namespace tesra::repo
