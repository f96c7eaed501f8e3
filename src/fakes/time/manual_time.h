#pragma once

#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace tesra {

// A clock and timer source that only move when told to: advance() moves "now" forward and fires every timer
// that falls due on the way, in time order, each seeing the clock at its own due time. Tests, tools and
// benchmarks replay time with it; the program never does.
//
// Its timers run on the steady reading, as the system's do: setNowMs() sets the wall clock alone (a clock set back
// or forward), which neither fires a timer nor holds one back; advance() moves both readings.
class ManualTime final : public Clock, public TimerSource {
public:
    explicit ManualTime(qint64 startMs = 1'700'000'000'000);
    ~ManualTime() override;

    [[nodiscard]] qint64 nowMs() const override { return m_now; }
    [[nodiscard]] qint64 steadyMs() const override { return m_steady; }
    // Sets the wall clock only: a jump of the clock, not time passing.
    void setNowMs(qint64 ms) { m_now = ms; }
    // Moves time forward by `ms`, firing due timers (and timers those timers start) on the way.
    void advance(qint64 ms);
    void advance(std::chrono::milliseconds d) { advance(qint64(d.count())); }
    // Fires the one timer that falls due first, when it does within `ms` from now, moving time to when it does; whether
    // one fired. Timers due together fire one call each, in the order they were started: a caller that lets each
    // one's work end before the next sees them one after the other, as on a machine they are.
    bool fireNext(qint64 ms);
    // Moves time forward by `ms` one timer at a time, calling `settle` before the first, after each and at the end,
    // so that each timer's work ends before the next fires.
    void advanceSettling(qint64 ms, const std::function<void()>& settle);
    // Number of timers still waiting to fire.
    [[nodiscard]] int pendingTimers() const;
    // When the next waiting timer falls due, on the wall clock as it stands; none when none waits. Lets a test tell
    // which wait its subject entered (a retry pause, a request deadline) before moving time.
    [[nodiscard]] std::optional<qint64> nextDueMs() const;

    std::unique_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override;
    std::unique_ptr<TimerHandle> repeating(std::chrono::milliseconds interval, std::function<void()> fire) override;

private:
    struct Entry;
    class Handle;
    std::unique_ptr<TimerHandle> add(qint64 delay, qint64 interval, std::function<void()> fire);
    // Moves both readings forward to `steady`.
    void moveTo(qint64 steady);
    qint64 m_now;
    qint64 m_steady = 0;
    quint64 m_seq = 0;
    QList<std::shared_ptr<Entry>> m_entries;
};

} // namespace tesra
