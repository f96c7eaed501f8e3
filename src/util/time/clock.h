#pragma once

#include <QDateTime>

namespace tesra {

// Where "now" comes from. Production uses SystemClock; tests step a ManualTime instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual qint64 nowMs() const = 0; // epoch milliseconds
    [[nodiscard]] qint64 nowSecs() const { return nowMs() / 1000; }
    [[nodiscard]] QDateTime nowLocal() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    // The process-wide system clock, for code that has no clock handed to it (app wiring only).
    static SystemClock& instance();
};

} // namespace tesra
