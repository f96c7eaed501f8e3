// A copy near the item size limit (95 MB of log text) made in another X client, from the copy until its item is
// stored: the application (started hidden on the Linux host, its capture on the X clipboard) reads it from the owner
// in the chunks X clients send large values in, and stores it. Goal: under 10 s, and a peak of the resident set under
// 8x the text's size above what was resident before the copy (peak_rise_mb beside text_mb). Beside them the floor
// in the same run: the same road for a copy of 1 MB (floor_ms).
//
// Run it on an X display with a window manager, as the X11 tests run (xvfb-run with
// tests/support/with-x11-desktop.sh, QT_QPA_PLATFORM=xcb); without one it is skipped.
#include "../support/history_folder.h"
#include "app/entry/real_app.h"
#include "app/shell/real_app_state.h"
#include "app/tray/status_item.h"
#include "app/window/display_geometry.h"
#include "data/repo/local_desk_repo.h"
#include "fakes/fake_brightness.h"
#include "fakes/fake_status_item.h"
#include "fakes/x11_clipboard_owner.h"
#include "platform/channel/channel_registry.h"
#include "platform/fake/fake_notifier.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/x11_pasteboard.h"
#include "theme/platform_brightness.h"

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

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith(field)) continue;
        return line.mid(line.indexOf(':') + 1).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

// Resets the high-water mark of the resident set to what is resident now.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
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

const char* missing() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qgetenv("QT_QPA_PLATFORM") != "xcb")
        return "needs an X display and QT_QPA_PLATFORM=xcb (run under xvfb-run with with-x11-desktop.sh)";
    return nullptr;
}

template <typename T>
void finish(QCoro::Task<T>& task) {
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The desktop application on the Linux host, started hidden, capturing the X clipboard.
struct Desktop {
    QTemporaryDir scratch;
    platform::ChannelRegistry channels;
    std::unique_ptr<platform::linux_host::LinuxHost> host;
    std::unique_ptr<platform::linux_host::X11Pasteboard> pasteboard;
    app::QtDisplayGeometry displays;
    app::FakeStatusItem tray;
    platform::FakeNotifier notifier;
    theme::FakeBrightness brightness;
    std::unique_ptr<app::RealApp> realApp;

    Desktop() {
        qputenv("TESRA_DATA_DIR", scratch.filePath(QStringLiteral("data")).toLocal8Bit());
        host = std::make_unique<platform::linux_host::LinuxHost>(
            channels, platform::linux_host::LinuxHostOptions{.autostartFolder = scratch.filePath("autostart")});
        pasteboard = std::make_unique<platform::linux_host::X11Pasteboard>(host->clipboard());
        realApp = std::make_unique<app::RealApp>(
            app::LaunchOptions{.autostart = true},
            app::DesktopPlatform{.host = channels,
                                 .notifier = notifier,
                                 .displays = displays,
                                 .tray = tray,
                                 .brightness = brightness,
                                 .adoptWindow = [this](QWidget* window) { host->setWindow(window); },
                                 .openUrl = [](const QUrl&) { return false; },
                                 .exit = [](int) {},
                                 .pasteboard = pasteboard.get(),
                                 .hotkeys = &host->hotkeys()});
        auto run = realApp->run();
        finish(run);
    }
    ~Desktop() {
        realApp.reset();
        pasteboard.reset();
        host.reset();
        qunsetenv("TESRA_DATA_DIR");
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    [[nodiscard]] int items() const { return realApp->repo()->itemCountUpTo(1'000'000); }

    // Copies `text` in another client and turns the loop until its item is stored; the milliseconds that took, or a
    // negative number when it was not stored within two minutes.
    double copy(test::X11ClipboardOwner& owner, const QByteArray& text) {
        const int before = items();
        QElapsedTimer took;
        took.start();
        owner.copy({{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}});
        // Looked at every 5 ms, the loop sleeping in between: turning it without a pause would take a core the
        // copy's own threads need on a busy machine.
        QEventLoop loop;
        QTimer look;
        look.callOnTimeout([&] {
            if (items() != before || took.elapsed() > 120'000) loop.quit();
        });
        look.start(5);
        loop.exec();
        if (items() == before) return -1;
        return double(took.nsecsElapsed()) / 1e6;
    }
};

void BM_LargeCopyFromAnotherClient(benchmark::State& state) {
    if (const char* why = missing()) {
        state.SkipWithError(why);
        return;
    }
    bench::ensureWidgetApplication();
    Desktop desktop;
    test::X11ClipboardOwner owner({.chunk = kChunk, .pause = {}, .stallAfter = -1});
    int n = 0;
    for (auto _ : state) {
        const double floor = desktop.copy(owner, logText(kMegabyte, ++n));
        const QByteArray large = logText(95 * kMegabyte, ++n);
        const double resident = statusMb("VmRSS");
        resetPeak();
        const double took = desktop.copy(owner, large);
        state.counters["floor_ms"] = floor;
        state.counters["large_ms"] = took;
        state.counters["text_mb"] = double(large.size()) / double(kMegabyte);
        state.counters["peak_rise_mb"] = statusMb("VmHWM") - resident;
        if (took < 0) state.SkipWithError("the large copy was not stored within two minutes");
    }
}
BENCHMARK(BM_LargeCopyFromAnotherClient)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
