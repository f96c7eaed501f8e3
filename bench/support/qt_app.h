#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace tesra::bench {

// The one application object a benchmark program needs for event loops and timers, made by whichever
// benchmark runs first.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "tesra_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) static QCoreApplication app(argc, argv);
}

// Runs the event loop until `done` holds. A loop of its own rather than bare processEvents calls, so that
// deferred deletions (every finished reply) happen as they would under exec().
template <typename Pred>
void runUntil(Pred done) {
    if (done()) return;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(1);
    loop.exec();
}

} // namespace tesra::bench
