#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tesra {
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::platform {
class ClipboardBridge;
}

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

private:
    QCoro::Task<void> clearIfUnchanged(qint64 armedCount, std::optional<QString> written);

    platform::ClipboardBridge& m_clipboard;
    const ToolkitClipboard& m_toolkit;
    TimerSource& m_timers;
    std::unique_ptr<TimerHandle> m_timer;
};

} // namespace tesra::repo
