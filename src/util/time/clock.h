#pragma once

#include <QDateTime>

namespace tesra {

// Where "now" comes from. Production uses SystemClock; tests step a ManualTime instead of sleeping.
//
// Two readings: the wall clock, which stamps changes, moves cursors and is shown to the user, and which the user or
// the time service may set back or forward at any moment; and a steady one that only ever moves forward at the pace
// of real time, which every wait that lasts (a pause the server asked for, a back-off, a pace, a grace) is measured
// on, so that a clock set back three hours neither holds sync back for three hours nor ends every wait at once.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual qint64 nowMs() const = 0; // wall clock, epoch milliseconds
    // Milliseconds from an arbitrary origin of this process; only differences of it mean anything.
    [[nodiscard]] virtual qint64 steadyMs() const = 0;
    [[nodiscard]] qint64 nowSecs() const { return nowMs() / 1000; }
    // The wall clock less the steady one: it moves only when the wall clock is set, by as much as it was set.
    [[nodiscard]] qint64 setByMs() const { return nowMs() - steadyMs(); }
    [[nodiscard]] QDateTime nowLocal() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    [[nodiscard]] qint64 steadyMs() const override;
    // The process-wide system clock, for code that has no clock handed to it (app wiring only).
    static SystemClock& instance();
};

} // namespace tesra
