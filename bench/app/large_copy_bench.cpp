// A copy near the item size limit (95 MB of log text) made in another X client, from the copy until its item is
// stored: the application (started hidden on the Linux host, its capture on the X clipboard) reads it from the owner
// in the chunks X clients send large values in, and stores it: in xclip's chunks (1 MiB less a byte, as xclip sent a
// 95 MB file on Xvfb) and in Qt's (256 KiB less 100 bytes), the benchmark's argument. Goal: under 10 s, and a peak of
// the resident set under 8x the text's size above what was resident before the copy (peak_rise_mb beside text_mb).
// Beside them the page faults the process took meanwhile (faults: memory handed back and taken again shows there), and
// the floor in the same run: the same road for a copy of 1 MB (floor_ms). The second argument's run takes over the heap
// the first left, where blocks of a chunk's size may be free already: for a first copy's figures, run each argument in
// a process of its own (--benchmark_filter=BM_LargeCopyFromAnotherClient/1048575).
//
// And what large copies leave behind: from the idle size (idle_mb), copies of 10, 40 and 95 MB, then one of 95 MB
// while capture is paused (read by the clipboard watcher, stored by nobody), each with the resident set before it, at
// its peak and 10 s after it was stored or read (<copy>_before_mb, _peak_mb, _after_mb), what it left (_left_mb:
// after less before) and where that is against the idle size (_above_idle_mb, less the copied texts the benchmark
// holds). Goal: 10 s after each, within 20 MB of the idle size. Beside them the floor in the same run: what a copy of
// 1 MB leaves 10 s after (floor_left_mb). The copies come in xclip's chunks.
//
// Run it on an X display with a window manager, as the X11 tests run (xvfb-run with
// tests/support/with-x11-desktop.sh, QT_QPA_PLATFORM=xcb); without one it is skipped.
#include "../support/history_folder.h"
#include "../support/resident_memory.h"
#include "../support/x11_desktop.h"
#include "fakes/x11_clipboard_owner.h"

#include <benchmark/benchmark.h>

#include "app/shell/real_app_state.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace tesra;

constexpr qsizetype kMegabyte = 1024 * 1024;
// What Qt's X clipboard and xclip send a large value in.
constexpr qsizetype kQtChunk = 65536 * 4 - 100;
constexpr qsizetype kXclipChunk = kMegabyte - 1;

test::OwnerPacing pacing(qsizetype chunk) { return {.chunk = chunk, .pause = {}, .stallAfter = -1}; }

// The minor page faults this process has taken.
double pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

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

// Turns the loop until `done` holds or `limitMs` passed, looking every 5 ms with the loop asleep in between: turning
// it without a pause would take a core the copy's own threads need on a busy machine. Whether `done` held.
bool turnUntil(const std::function<bool()>& done, qint64 limitMs) {
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer look;
    look.callOnTimeout([&] {
        if (done() || waited.elapsed() > limitMs) loop.quit();
    });
    look.start(5);
    loop.exec();
    return done();
}

// Copies `text` in another client and turns the loop until its item is stored; the milliseconds that took, or a
// negative number when it was not stored within two minutes.
double copy(const bench::X11Desktop& desktop, test::X11ClipboardOwner& owner, const QByteArray& text) {
    const int before = desktop.items();
    QElapsedTimer took;
    took.start();
    owner.copy({{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}});
    if (!turnUntil([&] { return desktop.items() != before; }, 120'000)) return -1;
    return double(took.nsecsElapsed()) / 1e6;
}

// Whether the benchmark can run here: on an X desktop, with the widget application made; else it is skipped.
bool onX11Desktop(benchmark::State& state) {
    if (const char* why = bench::missingX11Desktop()) {
        state.SkipWithError(why);
        return false;
    }
    bench::ensureWidgetApplication();
    return true;
}

void BM_LargeCopyFromAnotherClient(benchmark::State& state) {
    if (!onX11Desktop(state)) return;
    bench::X11Desktop desktop;
    test::X11ClipboardOwner owner(pacing(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        const double floor = copy(desktop, owner, logText(kMegabyte, ++n));
        const QByteArray large = logText(95 * kMegabyte, ++n);
        const double resident = bench::statusMb("VmRSS");
        bench::resetPeak();
        const double faults = pageFaults();
        const double took = copy(desktop, owner, large);
        state.counters["faults"] = pageFaults() - faults;
        state.counters["floor_ms"] = floor;
        state.counters["large_ms"] = took;
        state.counters["text_mb"] = double(large.size()) / double(kMegabyte);
        state.counters["peak_rise_mb"] = bench::statusMb("VmHWM") - resident;
        if (took < 0) state.SkipWithError("the large copy was not stored within two minutes");
    }
}
BENCHMARK(BM_LargeCopyFromAnotherClient)
    ->Arg(kXclipChunk)
    ->Arg(kQtChunk)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The resident set before one copy, at its peak and 10 s after it was stored (or, while capture is paused, read).
struct Resident {
    double before = 0;
    double peak = 0;
    double after = 0;
};

// None when the copy was not stored (or read) within two minutes.
std::optional<Resident> residentAround(const std::function<bool()>& copyDone) {
    Resident resident;
    resident.before = bench::statusMb("VmRSS");
    bench::resetPeak();
    if (!copyDone()) return std::nullopt;
    // The freed-memory timer and the idle work a copy leaves run on the loop meanwhile.
    turnUntil([] { return false; }, 10'000);
    resident.peak = bench::statusMb("VmHWM");
    resident.after = bench::statusMb("VmRSS");
    return resident;
}

void BM_ResidentMemoryAfterLargeCopies(benchmark::State& state) {
    if (!onX11Desktop(state)) return;
    bench::X11Desktop desktop;
    test::X11ClipboardOwner owner(pacing(kXclipChunk));
    // Every text stays here until the end, so that the owner letting go of one never shows as the program's memory;
    // what they hold is taken off the figures against the idle size.
    QList<QByteArray> texts;
    const auto text = [&](qsizetype megabytes) -> const QByteArray& {
        texts.append(logText(megabytes * kMegabyte, int(texts.size())));
        return texts.last();
    };
    const auto stored = [&](qsizetype megabytes) {
        return [&, copied = text(megabytes)] { return copy(desktop, owner, copied) >= 0; };
    };
    const auto textsMb = [&] {
        qsizetype bytes = 0;
        for (const QByteArray& held : texts)
            bytes += held.size();
        return double(bytes) / double(kMegabyte);
    };
    double idle = 0;
    double textsAtIdle = 0;
    bool complete = true;
    const auto report = [&](const char* name, const std::optional<Resident>& around) {
        complete = complete && around;
        const Resident resident = around.value_or(Resident{});
        const auto counter = [&](const char* figure, double value) {
            state.counters[std::string(name) + figure] = value;
        };
        counter("_before_mb", resident.before);
        counter("_peak_mb", resident.peak);
        counter("_after_mb", resident.after);
        counter("_left_mb", resident.after - resident.before);
        counter("_above_idle_mb", resident.after - idle - (textsMb() - textsAtIdle));
    };
    for (auto _ : state) {
        // The first copy of a run sets up what every later one uses.
        (void)residentAround(stored(1));
        const auto floor = residentAround(stored(1)).value_or(Resident{});
        state.counters["floor_left_mb"] = floor.after - floor.before;
        textsAtIdle = textsMb();
        idle = bench::statusMb("VmRSS");
        state.counters["idle_mb"] = idle;
        report("copy10", residentAround(stored(10)));
        report("copy40", residentAround(stored(40)));
        report("copy95", residentAround(stored(95)));
        // Paused, a copy is read by the clipboard watcher when it is made and dropped: done once the owner sent its
        // last chunk, or once no request came for 3 s (a watcher that reads nothing while paused).
        desktop.realApp->state()->setPaused(true);
        const QByteArray paused = text(95);
        report("paused95", residentAround([&] {
                   const int finished = owner.finishedTransfers();
                   owner.copy({{"UTF8_STRING", paused}, {"text/plain;charset=utf-8", paused}});
                   int heard = owner.requestsHeard();
                   QElapsedTimer quiet;
                   quiet.start();
                   return turnUntil(
                       [&] {
                           if (owner.requestsHeard() != heard) {
                               heard = owner.requestsHeard();
                               quiet.restart();
                           }
                           return owner.finishedTransfers() != finished || quiet.elapsed() > 3'000;
                       },
                       120'000);
               }));
        desktop.realApp->state()->setPaused(false);
        if (!complete) state.SkipWithError("a copy was not stored or read within two minutes");
    }
}
BENCHMARK(BM_ResidentMemoryAfterLargeCopies)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
