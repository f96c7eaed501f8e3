#include "ui/drag/drag_tracker.h"

#include "util/time/clock.h"
#include "util/time/timer_source.h"

namespace tesra::ui {

DragTracker::DragTracker(const Clock& clock, TimerSource& timers) : m_clock(clock), m_timers(timers) {}

DragTracker::~DragTracker() = default;

DragTracker& DragTracker::process() {
    // Never destroyed: a drag may still hold its timer while the application shuts down.
    static auto* tracker = new DragTracker(SystemClock::instance(), QtTimerSource::instance());
    return *tracker;
}

quint64 DragTracker::begin() {
    const quint64 ticket = ++m_current;
    m_inProgress = true;
    // The timer only marks the end: it must not destroy itself while it fires.
    m_safety = m_timers.singleShot(std::chrono::milliseconds(kSafetyMs), [this, ticket] { finish(ticket); });
    return ticket;
}

void DragTracker::end(quint64 ticket) {
    if (ticket == m_current) m_safety.reset();
    finish(ticket);
}

void DragTracker::finish(quint64 ticket) {
    if (ticket != m_current || !m_inProgress) return;
    m_inProgress = false;
    m_endedAtMs = m_clock.nowMs();
}

std::optional<QDateTime> DragTracker::dragEndedAt() const {
    if (!m_endedAtMs) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*m_endedAtMs);
}

bool DragTracker::keepsWindowOpen() const {
    return m_inProgress || (m_endedAtMs && m_clock.nowMs() - *m_endedAtMs < kSettleMs);
}

} // namespace tesra::ui
