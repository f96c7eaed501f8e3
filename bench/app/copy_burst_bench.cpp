// A thousand distinct copies made in another X client a tenth of a second apart, each held by its owner until the
// next takes its place, while the application (started hidden on the Linux host, its capture on the X clipboard)
// stores them: copies stored of copies made (goal: all), and the copies logged as replaced before they could be read.
// Beside them the floor in the same run: from one lone copy to its stored item (floor_ms).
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
#include "platform/log/app_log.h"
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

constexpr int kCopies = 1000;
constexpr qint64 kHeldMs = 100;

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

    // Turns the loop until the store holds `count` items or a minute passes.
    void waitForItems(int count) const {
        QElapsedTimer waited;
        waited.start();
        while (items() < count && waited.elapsed() < 60'000)
            turnFor(5);
    }
};

void BM_CopiesATenthOfASecondApart(benchmark::State& state) {
    if (const char* why = missing()) {
        state.SkipWithError(why);
        return;
    }
    bench::ensureWidgetApplication();
    Desktop desktop;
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
        desktop.waitForItems(before + 1);
        state.counters["floor_ms"] = double(lone.nsecsElapsed()) / 1e6;
        turnFor(500);

        const int first = desktop.items();
        const int missedBefore = missedLines();
        for (int i = 0; i < kCopies; ++i) {
            const QByteArray text = "copy " + QByteArray::number(i) + " of burst " + QByteArray::number(run);
            owner.copy({{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}});
            turnFor(kHeldMs);
        }
        desktop.waitForItems(first + kCopies);
        turnFor(1000);
        state.counters["copies_made"] = kCopies;
        state.counters["copies_stored"] = desktop.items() - first;
        state.counters["missed_logged"] = missedLines() - missedBefore;
    }
}
BENCHMARK(BM_CopiesATenthOfASecondApart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
