/*
 * Reads the steady clock in whole milliseconds and keeps one shared clock object, made on first
 * use.
 */
#include "util/time/clock.h"

#include <chrono>

namespace tesra {

qint64 SystemClock::steadyMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

} // namespace tesra
