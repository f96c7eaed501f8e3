#pragma once

// The desktop application on the Linux host, started hidden over a scratch data folder and capturing the X
// clipboard: what the benchmarks of copies made in another X client run against. They need an X display with a
// window manager, as the X11 tests have (xvfb-run with tests/support/with-x11-desktop.sh, QT_QPA_PLATFORM=xcb).
#include "app/entry/real_app.h"
#include "app/shell/real_app_state.h"
#include "app/tray/status_item.h"
#include "app/window/display_geometry.h"
#include "data/repo/local_desk_repo.h"
#include "fakes/fake_brightness.h"
#include "fakes/fake_status_item.h"
#include "platform/channel/channel_registry.h"
#include "platform/fake/fake_notifier.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/x11_pasteboard.h"
#include "theme/platform_brightness.h"
#include "util/memory/freed_memory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>

namespace tesra::bench {

// Why the X desktop benchmarks cannot run here, or null when they can.
inline const char* missingX11Desktop() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qgetenv("QT_QPA_PLATFORM") != "xcb")
        return "needs an X display and QT_QPA_PLATFORM=xcb (run under xvfb-run with with-x11-desktop.sh)";
    return nullptr;
}

template <typename T>
void finish(QCoro::Task<T>& task) {
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct X11Desktop {
    QTemporaryDir scratch;
    platform::ChannelRegistry channels;
    std::unique_ptr<platform::linux_host::LinuxHost> host;
    std::unique_ptr<platform::linux_host::X11Pasteboard> pasteboard;
    app::QtDisplayGeometry displays;
    app::FakeStatusItem tray;
    platform::FakeNotifier notifier;
    theme::FakeBrightness brightness;
    std::unique_ptr<app::RealApp> realApp;

    X11Desktop() {
        // As the program's entry does first.
        keepLargeBlocksOffTheHeap();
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
    ~X11Desktop() {
        realApp.reset();
        pasteboard.reset();
        host.reset();
        qunsetenv("TESRA_DATA_DIR");
    }
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    [[nodiscard]] int items() const { return realApp->repo()->itemCountUpTo(1'000'000); }
};

} // namespace tesra::bench
