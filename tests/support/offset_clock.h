#pragma once

#include "util/time/clock.h"

namespace tesra::test {

// Another device's clock: `base` moved by a fixed amount, so that two desktops driven by one ManualTime's timers
// can read times an hour apart.
class OffsetClock final : public Clock {
public:
    OffsetClock(const Clock& base, qint64 offsetMs) : m_base(base), m_offsetMs(offsetMs) {}
    [[nodiscard]] qint64 nowMs() const override { return m_base.nowMs() + m_offsetMs; }

private:
    const Clock& m_base;
    qint64 m_offsetMs;
};

} // namespace tesra::test
