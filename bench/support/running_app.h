/*
 * Brings the application up inside a benchmark process and returns it once its list has been
 * painted with at least one row. startApp scripts the fake host, builds the repository and then
 * the objects that depend on it, and pumps the Qt event loop by hand wherever it has to wait.
 * RunningApp owns the pieces, and its order of construction and release follows which of them
 * refer to which. An application object must already exist, because both the waits and the event
 * filter go through it.
 */
#pragma once

// The desktop application as the benchmarks of the running application start it: the repository loaded over a
// data folder, the application state over fakes of the host, the tray, the notifier and the displays, and the
// picker summoned and painted with its rows.
#include "app/links/desktop_links.h"
#include "app/neighbours/repo_account.h"
#include "app/neighbours/voice_control.h"
#include "app/shell/real_app_state.h"
#include "app/tray/status_item.h"
#include "app/window/display_geometry.h"
#include "app/window/shell_window.h"
#include "data/repo/local_desk_repo.h"
#include "fakes/fake_brightness.h"
#include "fakes/fake_file_picker.h"
#include "fakes/fake_status_item.h"
#include "fakes/recording_file_opener.h"
#include "platform/fake/fake_host.h"
#include "platform/fake/fake_notifier.h"
#include "theme/platform_brightness.h"
#include "ui/drag/drag_tracker.h"
#include "ui/popup/list/virtual_list.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace tesra::bench {

// Everything a start makes, alive until the benchmark is done with it.
struct RunningApp {
    // The objects down to fileOpener are lent by address or reference to the four pointers below.
    // Declared first, they are destroyed last and outlive their users.
    platform::FakeHost host;
    platform::FakeNotifier notifier;
    app::QtDisplayGeometry displays;
    app::FakeStatusItem tray;
    theme::FakeBrightness brightness;
    app::DesktopLinks links;
    ui::DragTracker drags{SystemClock::instance(), QtTimerSource::instance()};
    ui::dialogs::FakeFilePicker filePicker;
    files::RecordingFileOpener fileOpener;
    std::unique_ptr<repo::LocalDeskRepo> repo;
    std::unique_ptr<app::RepoAccount> account;
    std::unique_ptr<app::ShellWindow> window;
    std::unique_ptr<app::RealAppState> state;

    // Releases users before what they use: the state was given the window, the account and the
    // repository, and the account was built on the repository. The fakes are still alive here,
    // since members go only after this body has run.
    ~RunningApp() {
        state.reset();
        window.reset();
        account.reset();
        repo.reset();
    }
};

// Waits by polling: processEvents returns when nothing is pending, so this spins without sleeping,
// and a task that never completes keeps it here. The task's result is not read.
template <typename T>
void finish(QCoro::Task<T>& task) {
    while (!task.isReady())
        QCoreApplication::processEvents();
}

// Paints of the picker's list once it holds rows.
class ListPaints final : public QObject {
public:
    bool painted = false;
    ui::VirtualList* list = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An empty list also paints, hence the count check. Returning false lets the event go on
        // to the viewport, so watching does not change what is drawn.
        if (event->type() == QEvent::Paint && list && list->count() > 0 && watched == list->viewport()) painted = true;
        return false;
    }
};

// From a closed store in `dataDir` to the picker painted with rows.
inline std::unique_ptr<RunningApp> startApp(const QString& dataDir) {
    // On the heap from the start, because the repository and the state are given addresses of its
    // members, which must not move when it is returned.
    auto s = std::make_unique<RunningApp>();
    // Scripted before the repository and the state exist, so the answers are in place for any call
    // they make while starting.
    s->host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
    s->host.answer(QStringLiteral("tesra/input"), QStringLiteral("accessibilityTrusted"), true);
    s->host.answer(QStringLiteral("tesra/frontmost"), QStringLiteral("frontmost"), QVariant());
    for (const char* method : {"present", "dismiss", "activate"})
        s->host.answer(QStringLiteral("tesra/activate"), QString::fromLatin1(method), false);
    s->repo = std::make_unique<repo::LocalDeskRepo>(repo::LocalDeskRepoDeps{
        .dataDir = dataDir,
        .host = &s->host,
        .clock = &SystemClock::instance(),
        .timers = &QtTimerSource::instance(),
        .hostName = [] { return QStringLiteral("bench"); },
        .computerName = [] { return std::optional<QString>(); },
        .appVersion = [] { return std::optional<QString>(QStringLiteral("1.0.0")); },
    });
    auto load = s->repo->load();
    finish(load);
    s->account = std::make_unique<app::RepoAccount>(*s->repo);
    s->window = std::make_unique<app::ShellWindow>();
    s->state = std::make_unique<app::RealAppState>(
        app::ShellDeps{
            .repo = *s->repo,
            .host = s->host,
            .clock = SystemClock::instance(),
            .timers = QtTimerSource::instance(),
            .notifier = s->notifier,
            .displays = s->displays,
            .window = *s->window,
            .tray = s->tray,
            .account = *s->account,
            .brightness = s->brightness,
            .links = s->links,
            .makeVoice = [](repo::LocalDeskRepo&) { return std::make_unique<app::NoVoiceWorker>(); },
            .popupServices = {.clock = &SystemClock::instance(),
                              .timers = &QtTimerSource::instance(),
                              .helpLinks = {.urlFor = [](const QString& key) { return key; }},
                              .dialogs = ui::PickerDialogs::make({.clock = SystemClock::instance(),
                                                                  .timers = QtTimerSource::instance(),
                                                                  .filePicker = s->filePicker,
                                                                  .fileOpener = s->fileOpener,
                                                                  .openUrl = [](const QUrl&) { return false; }}),
                              .drags = &s->drags},
        },
        false, false);
    s->state->initState();
    ListPaints paint;
    paint.list = s->state->popupView()->list();
    // Installed before the summons, since the first paint with rows may already happen while
    // finish(show) is pumping events.
    qApp->installEventFilter(&paint);
    auto show = s->state->show(platform::Summon::historyHotkey);
    finish(show);
    // There is no timeout: `dataDir` must hold something the list shows, or the count stays 0 and
    // this never ends.
    while (!paint.painted)
        QCoreApplication::processEvents();
    qApp->removeEventFilter(&paint);
    return s;
}

} // namespace tesra::bench
