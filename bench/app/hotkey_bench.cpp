// The history hotkey to the picker's first paint over 100,000 items stays under 50 ms, on a real X display: the
// chord goes through the X server by XTest, the application's grab takes it, and the picker is shown and painted
// with its rows. The floor, measured in the same run: the same road through a bare grab whose handler shows an
// empty window of the picker's size, timed to that window's first paint.
//
// Run it on an X display with a window manager, as the X11 tests run (xvfb-run with
// tests/support/with-x11-desktop.sh, QT_QPA_PLATFORM=xcb), with TESRA_BENCH_DATA naming the folder of
// items-100000.json; without either the benchmarks are skipped.
#include "../support/history_folder.h"
#include "../support/latency.h"
#include "app/entry/real_app.h"
#include "app/shell/real_app_state.h"
#include "app/tray/status_item.h"
#include "app/window/display_geometry.h"
#include "app/window/shell_window.h"
#include "data/repo/local_desk_repo.h"
#include "fakes/fake_brightness.h"
#include "fakes/fake_status_item.h"
#include "platform/channel/channel_registry.h"
#include "platform/fake/fake_notifier.h"
#include "platform/hotkeys/key_usage.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/x11_global_hotkeys.h"
#include "theme/platform_brightness.h"
#include "ui/popup/list/virtual_list.h"
#include "ui/popup/popup_view.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

// Last: Xlib's macros (None, Bool, KeyPress...) would clash with the Qt headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace tesra;

constexpr int kItems = 100'000;
constexpr qint64 kGiveUpMs = 10'000;

// Presses key chords as a keyboard would, through the X server, on a connection of its own.
class XTestKeyboard {
public:
    XTestKeyboard() : m_display(XOpenDisplay(nullptr)) {}
    ~XTestKeyboard() {
        if (m_display) XCloseDisplay(m_display);
    }
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    [[nodiscard]] bool available() const {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        return m_display && XTestQueryExtension(m_display, &event, &error, &major, &minor);
    }
    // Control and Shift held around `key`.
    void controlShift(KeySym key) {
        const KeySym keys[] = {XK_Control_L, XK_Shift_L, key};
        for (KeySym k : keys)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, k), True, CurrentTime);
        for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, *k), False, CurrentTime);
        XFlush(m_display);
    }

private:
    Display* m_display;
};

// Turns the event loop until `done`; false after the give-up time. It sleeps between events rather than
// spinning, so the X server and the window manager get the processor on a loaded machine.
template <typename Done>
bool turnUntil(Done&& done) {
    QElapsedTimer waited;
    waited.start();
    QTimer wake; // the give-up time is looked at even when no event comes
    wake.start(50);
    while (!done()) {
        if (waited.elapsed() > kGiveUpMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

template <typename T>
void finish(QCoro::Task<T>& task) {
    (void)turnUntil([&] { return task.isReady(); });
}

// Lets the window manager finish with a hidden window before the next press.
void settle() {
    QEventLoop loop;
    QTimer::singleShot(150, &loop, &QEventLoop::quit);
    loop.exec();
}

// Paint events of one widget, once `ready` says what it shows is complete.
class PaintWatch final : public QObject {
public:
    PaintWatch(QObject* watched, std::function<bool()> ready) : m_watched(watched), m_ready(std::move(ready)) {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == m_watched && m_ready()) painted = true;
        return false;
    }

private:
    QObject* m_watched;
    std::function<bool()> m_ready;
};

// Times each press to its paint and reports the median and p95 in milliseconds; the hide between presses is left
// out.
template <typename Press, typename Hide>
void timePresses(benchmark::State& state, bool& painted, Press&& press, Hide&& hide) {
    std::vector<double> millis;
    for (auto _ : state) {
        painted = false;
        const auto begin = std::chrono::steady_clock::now();
        press();
        if (!turnUntil([&] { return painted; })) {
            state.SkipWithError("no paint after the hotkey");
            return;
        }
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(took / 1000.0);
        millis.push_back(took);
        hide();
        settle();
    }
    state.counters["median_ms"] = bench::percentile(millis, 0.5);
    state.counters["p95_ms"] = bench::percentile(millis, 0.95);
}

// Why the benchmarks cannot run here, or nothing.
const char* missing() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qgetenv("QT_QPA_PLATFORM") != "xcb")
        return "needs an X display and QT_QPA_PLATFORM=xcb (run under xvfb-run with with-x11-desktop.sh)";
    return nullptr;
}

// The desktop application on the Linux host over the history, started hidden with its hotkeys registered.
struct Desktop {
    QTemporaryDir scratch;
    platform::ChannelRegistry channels;
    std::unique_ptr<platform::linux_host::LinuxHost> host;
    app::QtDisplayGeometry displays;
    app::FakeStatusItem tray;
    platform::FakeNotifier notifier;
    theme::FakeBrightness brightness;
    std::unique_ptr<app::RealApp> realApp;

    explicit Desktop(const QString& dataDir) {
        qputenv("TESRA_DATA_DIR", dataDir.toLocal8Bit());
        host = std::make_unique<platform::linux_host::LinuxHost>(
            channels, platform::linux_host::LinuxHostOptions{.autostartFolder = scratch.filePath("autostart")});
        realApp = std::make_unique<app::RealApp>(
            app::LaunchOptions{},
            app::DesktopPlatform{.host = channels,
                                 .notifier = notifier,
                                 .displays = displays,
                                 .tray = tray,
                                 .brightness = brightness,
                                 .adoptWindow = [this](QWidget* window) { host->setWindow(window); },
                                 .openUrl = [](const QUrl&) { return false; },
                                 .exit = [](int) {},
                                 .hotkeys = &host->hotkeys()});
        auto run = realApp->run();
        finish(run);
        // The tour would cover the picker on its first show.
        auto seen = realApp->repo()->markCoachMarksSeen();
        finish(seen);
    }
    ~Desktop() {
        realApp.reset();
        host.reset();
        qunsetenv("TESRA_DATA_DIR");
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    [[nodiscard]] bool ready() const { return realApp->state() != nullptr; }
    void hide() {
        auto hidden = realApp->state()->hide();
        finish(hidden);
        (void)turnUntil([&] { return !realApp->window().isVisible(); });
    }
};

void BM_HistoryHotkeyToPickerPaint(benchmark::State& state) {
    if (const char* why = missing()) {
        state.SkipWithError(why);
        return;
    }
    bench::ensureWidgetApplication();
    static auto* made = bench::HistoryFolder::forTheRun(kItems);
    bench::HistoryFolder* history = bench::readyOrSkip(*made, state);
    if (!history) return;
    XTestKeyboard keyboard;
    if (!keyboard.available()) {
        state.SkipWithError("the X server offers no XTest");
        return;
    }
    Desktop desktop(history->dir.path());
    if (!desktop.ready()) {
        state.SkipWithError("the application did not start");
        return;
    }
    desktop.hide();
    settle();
    ui::VirtualList* list = desktop.realApp->state()->popupView()->list();
    PaintWatch watch(list->viewport(), [list] { return list->count() > 0; });
    timePresses(
        state, watch.painted, [&] { keyboard.controlShift(XK_q); }, [&] { desktop.hide(); });
}
BENCHMARK(BM_HistoryHotkeyToPickerPaint)->Iterations(30)->Unit(benchmark::kMillisecond)->UseManualTime();

// The floor: the same chord road to the first paint of an empty window of the picker's size and kind.
void BM_FloorHotkeyToEmptyWindowPaint(benchmark::State& state) {
    if (const char* why = missing()) {
        state.SkipWithError(why);
        return;
    }
    bench::ensureWidgetApplication();
    XTestKeyboard keyboard;
    if (!keyboard.available()) {
        state.SkipWithError("the X server offers no XTest");
        return;
    }
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.resize(app::ShellWindow::kStartSize);
    platform::linux_host::X11GlobalHotkeys hotkeys;
    const bool registered = hotkeys.registerHotKey(
        platform::SystemHotKey{.usage = platform::kKeyboardUsagePage | 0x45, // F12
                               .modifiers = {platform::HotkeyModifier::control, platform::HotkeyModifier::shift},
                               .identifier = QUuid::createUuid()},
        [&] {
            window.show();
            window.activateWindow();
        });
    if (!registered) {
        state.SkipWithError("Control+Shift+F12 is taken");
        return;
    }
    PaintWatch watch(&window, [] { return true; });
    timePresses(
        state, watch.painted, [&] { keyboard.controlShift(XK_F12); },
        [&] {
            window.hide();
            (void)turnUntil([&] { return !window.isVisible(); });
        });
}
BENCHMARK(BM_FloorHotkeyToEmptyWindowPaint)->Iterations(30)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
