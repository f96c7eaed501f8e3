#pragma once

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace tesra {
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::platform {
class ClipboardBridge;
}

namespace tesra::repo {

// Clears a secret we put on the pasteboard once it has sat there for 30 s, but only while the pasteboard still
// holds what we wrote: the change count is read when armed and again when the timer fires, and anything
// copied since (by us or another application) is left alone. At most one scrub is pending.
class ClipboardScrub {
public:
    static constexpr std::chrono::seconds kDelay{30};

    ClipboardScrub(platform::ClipboardBridge& clipboard, TimerSource& timers);
    ~ClipboardScrub();

    // Reads the change count now; when the host cannot tell (0) the secret stays, as nothing could later
    // prove the pasteboard unchanged.
    QCoro::Task<void> arm();
    // Every later pasteboard write of ours calls this first, so a scrub never clears our newer content.
    void cancel();
    [[nodiscard]] bool pending() const;

private:
    QCoro::Task<void> clearIfUnchanged(qint64 armedCount);

    platform::ClipboardBridge& m_clipboard;
    TimerSource& m_timers;
    std::unique_ptr<TimerHandle> m_timer;
};

} // namespace tesra::repo
