#pragma once

#include <QCoreApplication>

namespace tesra::bench {

// The one application object a benchmark program needs for event loops and timers, made by whichever
// benchmark runs first.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "tesra_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) static QCoreApplication app(argc, argv);
}

} // namespace tesra::bench
