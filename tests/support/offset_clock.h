#pragma once

#include "util/time/clock.h"

namespace tesra::test {

// Another device's clock: `base` moved by an amount, so that two desktops driven by one ManualTime's timers can
// read times an hour apart. The amount may change while they run, as when a clock is set right or a time zone
// fixed; the steady reading is the base's, which no setting of the clock moves.
class OffsetClock final : public Clock {
public:
    OffsetClock(const Clock& base, qint64 offsetMs) : m_base(base), m_offsetMs(offsetMs) {}
    [[nodiscard]] qint64 nowMs() const override { return m_base.nowMs() + m_offsetMs; }
    [[nodiscard]] qint64 steadyMs() const override { return m_base.steadyMs(); }
    [[nodiscard]] qint64 offsetMs() const { return m_offsetMs; }
    void setOffsetMs(qint64 offsetMs) { m_offsetMs = offsetMs; }

private:
    const Clock& m_base;
    qint64 m_offsetMs;
};

} // namespace tesra::test
