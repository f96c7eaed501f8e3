#include "util/time/clock.h"

namespace tesra {

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

} // namespace tesra
