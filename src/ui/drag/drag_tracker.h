#pragma once

#include <QDateTime>

#include <memory>
#include <optional>

namespace tesra {
class Clock;
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::ui {

// Whether a drag out of the window is under way and when the last one ended. While a drag runs the drop target
// becomes the active application, so the window's hide-on-blur rule reads this and stays open. A drop target
// that never reports back cannot pin the window: each drag ends itself after 60 s, and only itself, so an
// older drag's safety timer never ends a later one.
class DragTracker {
public:
    static constexpr qint64 kSafetyMs = 60'000;
    // A blur this soon after a drag ended still belongs to the drag.
    static constexpr qint64 kSettleMs = 400;

    DragTracker(const Clock& clock, TimerSource& timers);
    ~DragTracker();

    // The process's tracker, on the system clock and Qt timers: drag sources and the window's blur rule share it.
    static DragTracker& process();

    // A drag begins; answers its ticket for `end`.
    quint64 begin();
    // The drag of `ticket` finished; a ticket of an older drag changes nothing.
    void end(quint64 ticket);

    [[nodiscard]] bool dragInProgress() const { return m_inProgress; }
    // Local time of the last drag's end; none before any drag ended.
    [[nodiscard]] std::optional<QDateTime> dragEndedAt() const;
    // A drag is under way, or ended less than 400 ms ago.
    [[nodiscard]] bool keepsWindowOpen() const;

private:
    void finish(quint64 ticket);

    const Clock& m_clock;
    TimerSource& m_timers;
    quint64 m_current = 0;
    bool m_inProgress = false;
    std::optional<qint64> m_endedAtMs;
    std::unique_ptr<TimerHandle> m_safety;
};

} // namespace tesra::ui
