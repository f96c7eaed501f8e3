// A copy near the item size limit (95 MB of log text) made in another X client, from the copy until its item is
// stored: the application (started hidden on the Linux host, its capture on the X clipboard) reads it from the owner
// in the chunks X clients send large values in, and stores it. Goal: under 10 s, and a peak of the resident set under
// 8x the text's size above what was resident before the copy (peak_rise_mb beside text_mb). Beside them the floor
// in the same run: the same road for a copy of 1 MB (floor_ms).
//
// Run it on an X display with a window manager, as the X11 tests run (xvfb-run with
// tests/support/with-x11-desktop.sh, QT_QPA_PLATFORM=xcb); without one it is skipped.
#include "../support/history_folder.h"
#include "../support/resident_memory.h"
#include "../support/x11_desktop.h"
#include "fakes/x11_clipboard_owner.h"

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

constexpr qsizetype kMegabyte = 1024 * 1024;
// What Qt's X clipboard sends a large value in.
constexpr qsizetype kChunk = 65536 * 4 - 100;

// A log of `bytes` bytes, different for each `n`.
QByteArray logText(qsizetype bytes, int n) {
    QByteArray block;
    for (int line = 0; block.size() < 64 * 1024; ++line)
        block += QStringLiteral("2024-03-15 10:%1:07 INFO worker-%2 request /api/items/%3 took %4 ms\n")
                     .arg(line % 60, 2, 10, QChar(u'0'))
                     .arg(line % 17)
                     .arg(line)
                     .arg(line % 997)
                     .toUtf8();
    QByteArray text = "copy " + QByteArray::number(n) + "\n";
    text.reserve(bytes);
    while (text.size() < bytes)
        text += block;
    text.truncate(bytes);
    return text;
}

// Copies `text` in another client and turns the loop until its item is stored; the milliseconds that took, or a
// negative number when it was not stored within two minutes.
double copy(const bench::X11Desktop& desktop, test::X11ClipboardOwner& owner, const QByteArray& text) {
    const int before = desktop.items();
    QElapsedTimer took;
    took.start();
    owner.copy({{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}});
    // Looked at every 5 ms, the loop sleeping in between: turning it without a pause would take a core the
    // copy's own threads need on a busy machine.
    QEventLoop loop;
    QTimer look;
    look.callOnTimeout([&] {
        if (desktop.items() != before || took.elapsed() > 120'000) loop.quit();
    });
    look.start(5);
    loop.exec();
    if (desktop.items() == before) return -1;
    return double(took.nsecsElapsed()) / 1e6;
}

void BM_LargeCopyFromAnotherClient(benchmark::State& state) {
    if (const char* why = bench::missingX11Desktop()) {
        state.SkipWithError(why);
        return;
    }
    bench::ensureWidgetApplication();
    bench::X11Desktop desktop;
    test::X11ClipboardOwner owner({.chunk = kChunk, .pause = {}, .stallAfter = -1});
    int n = 0;
    for (auto _ : state) {
        const double floor = copy(desktop, owner, logText(kMegabyte, ++n));
        const QByteArray large = logText(95 * kMegabyte, ++n);
        const double resident = bench::statusMb("VmRSS");
        bench::resetPeak();
        const double took = copy(desktop, owner, large);
        state.counters["floor_ms"] = floor;
        state.counters["large_ms"] = took;
        state.counters["text_mb"] = double(large.size()) / double(kMegabyte);
        state.counters["peak_rise_mb"] = bench::statusMb("VmHWM") - resident;
        if (took < 0) state.SkipWithError("the large copy was not stored within two minutes");
    }
}
BENCHMARK(BM_LargeCopyFromAnotherClient)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
