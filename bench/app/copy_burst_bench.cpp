// A thousand distinct copies made in another X client a tenth of a second apart, each held by its owner until the
// next takes its place, while the application (started hidden on the Linux host, its capture on the X clipboard)
// stores them: copies stored of copies made (goal: all), and the copies logged as replaced before they could be read.
// Beside them the floor in the same run: from one lone copy to its stored item (floor_ms).
//
// Run it on an X display with a window manager, as the X11 tests run (xvfb-run with
// tests/support/with-x11-desktop.sh, QT_QPA_PLATFORM=xcb); without one it is skipped.
#include "../support/history_folder.h"
#include "../support/x11_desktop.h"
#include "fakes/x11_clipboard_owner.h"
#include "platform/log/app_log.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

using namespace tesra;

constexpr int kCopies = 1000;
constexpr qint64 kHeldMs = 100;

// Turns the loop for `ms` milliseconds, waiting for its events as an idle application does.
void turnFor(qint64 ms) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

// The lines of the process's log that tell of a copy replaced before it could be read.
int missedLines() {
    QFile log(platform::AppLog::process().filePath());
    if (!log.open(QIODevice::ReadOnly)) return 0;
    return int(log.readAll().count("replaced on the clipboard before it could be read"));
}

// Turns the loop until the store holds `count` items or a minute passes.
void waitForItems(const bench::X11Desktop& desktop, int count) {
    QElapsedTimer waited;
    waited.start();
    while (desktop.items() < count && waited.elapsed() < 60'000)
        turnFor(5);
}

void BM_CopiesATenthOfASecondApart(benchmark::State& state) {
    if (const char* why = bench::missingX11Desktop()) {
        state.SkipWithError(why);
        return;
    }
    bench::ensureWidgetApplication();
    bench::X11Desktop desktop;
    test::X11ClipboardOwner owner;
    int run = 0;
    for (auto _ : state) {
        ++run;
        // The floor: one copy with nothing before or after it.
        const int before = desktop.items();
        QElapsedTimer lone;
        lone.start();
        const QByteArray alone = "a lone copy " + QByteArray::number(run);
        owner.copy({{"UTF8_STRING", alone}, {"text/plain;charset=utf-8", alone}});
        waitForItems(desktop, before + 1);
        state.counters["floor_ms"] = double(lone.nsecsElapsed()) / 1e6;
        turnFor(500);

        const int first = desktop.items();
        const int missedBefore = missedLines();
        for (int i = 0; i < kCopies; ++i) {
            const QByteArray text = "copy " + QByteArray::number(i) + " of burst " + QByteArray::number(run);
            owner.copy({{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}});
            turnFor(kHeldMs);
        }
        waitForItems(desktop, first + kCopies);
        turnFor(1000);
        state.counters["copies_made"] = kCopies;
        state.counters["copies_stored"] = desktop.items() - first;
        state.counters["missed_logged"] = missedLines() - missedBefore;
    }
}
BENCHMARK(BM_CopiesATenthOfASecondApart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
