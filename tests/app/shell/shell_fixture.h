#pragma once

#include "app/links/desktop_links.h"
#include "app/neighbours/account_binding.h"
#include "app/neighbours/voice_control.h"
#include "app/shell/real_app_state.h"
#include "app/tray/status_item.h"
#include "app/window/display_geometry.h"
#include "app/window/shell_window.h"
#include "data/repo/local_desk_repo.h"
#include "fakes/fake_account_binding.h"
#include "fakes/fake_brightness.h"
#include "fakes/fake_display_geometry.h"
#include "fakes/fake_file_picker.h"
#include "fakes/fake_status_item.h"
#include "fakes/fake_voice.h"
#include "fakes/keychain/in_memory_key_store.h"
#include "fakes/recording_file_opener.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_global_hotkeys.h"
#include "platform/fake/fake_host.h"
#include "platform/fake/fake_notifier.h"
#include "platform/fake/fake_pasteboard.h"
#include "theme/platform_brightness.h"
#include "theme/tesra_theme.h"
#include "ui/drag/drag_tracker.h"
#include "ui/onboarding/recovery_kit_screen.h"
#include "widgets/ghost_button.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/repo_fixture.h"
#include "support/coro.h"
#include "support/desk_repo_builder.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::test {

// The application state over a loaded desktop repository in a scratch folder, with every outside piece a fake
// and the window a real (offscreen) one. Time moves only when told to.
class ShellFixture : public testing::Test {
protected:
    static constexpr QPoint kPointer{100, 100};

    TempDir dir;
    QString dataDir = dir.path();
    platform::FakeHost host;
    ManualTime time;
    platform::FakeNotifier notifier;
    platform::FakePasteboard pasteboard;
    platform::FakeGlobalHotkeys hotkeys;
    app::FakeDisplayGeometry displays;
    app::FakeStatusItem tray;
    app::FakeAccountBinding account;
    // The account the state is given; tests over the real account swap it.
    app::AccountBinding* accountBinding = &account;
    // The surfaces the state builds; tests wrap them to see what they were given.
    app::ShellScreens screens = app::ShellScreens::make();
    FixedDeviceId deviceIds;
    crypto::InMemoryKeyStore keys;
    theme::FakeBrightness brightness;
    app::DesktopLinks links;
    ui::DragTracker drags{time, time};
    ui::dialogs::FakeFilePicker filePicker;
    files::RecordingFileOpener fileOpener;
    QList<QUrl> opened;
    int endedProcess = 0;
    std::unique_ptr<repo::LocalDeskRepo> repo;
    std::unique_ptr<app::ShellWindow> window;
    std::unique_ptr<app::RealAppState> state;
    app::FakeVoice* voice = nullptr;
    std::optional<platform::BundleLocation> installOffer;
    // The release check and installer; none unless a test sets them before start().
    app::UpdateCheck* updateCheck = nullptr;
    app::SelfUpdate* selfUpdate = nullptr;

    void SetUp() override {
        host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
        host.answer(QStringLiteral("tesra/input"), QStringLiteral("accessibilityTrusted"), true);
        // A host that knows no frontmost application or caret and leaves the window to the window manager.
        host.answer(QStringLiteral("tesra/frontmost"), QStringLiteral("frontmost"), QVariant());
        host.answer(QStringLiteral("tesra/frontmost"), QStringLiteral("caretScreenPoint"), QVariant());
        for (const char* method : {"present", "dismiss", "activate"})
            host.answer(QStringLiteral("tesra/activate"), QString::fromLatin1(method), false);
        displays.pointerAt = kPointer;
        displays.areas = {app::WorkArea{{0, 0}, {1920, 1080}}};
        // A desktop that composites, unless a test says otherwise.
        displays.composited = true;
        loadRepo();
    }

    void TearDown() override {
        state.reset();
        window.reset();
        repo.reset();
    }

    // What a fixture changes in the repository's parts before it is built.
    virtual void adjust(repo::LocalDeskRepoDeps& /*deps*/) {}

    // A repository over the scratch folder, as a new start of the application would load it.
    void loadRepo() {
        state.reset();
        window.reset();
        QDir().mkpath(dataDir);
        DeskRepoBuilder builder(dataDir, host, time);
        builder.machine(QStringLiteral("workstation"), QStringLiteral("1.2.3")).deviceIds(deviceIds).keys(keys);
        adjust(builder.deps);
        repo = builder.load();
    }

    // The state started as the command line asks, after its first frame.
    void start(bool autostart = false, bool voiceSettings = false) {
        // As the application makes it: with an alpha channel where the desktop composites.
        window = std::make_unique<app::ShellWindow>(displays.composited);
        state = std::make_unique<app::RealAppState>(
            app::ShellDeps{
                .repo = *repo,
                .host = host,
                .clock = time,
                .timers = time,
                .notifier = notifier,
                .displays = displays,
                .window = *window,
                .tray = tray,
                .account = *accountBinding,
                .brightness = brightness,
                .links = links,
                .makeVoice =
                    [this](repo::LocalDeskRepo&) {
                        auto made = std::make_unique<app::FakeVoice>();
                        voice = made.get();
                        return made;
                    },
                .screens = screens,
                .popupServices = {.clock = &time,
                                  .timers = &time,
                                  .helpLinks = {.urlFor = [](const QString& key) { return key; }},
                                  .dialogs = ui::PickerDialogs::make({.clock = time,
                                                                      .timers = time,
                                                                      .filePicker = filePicker,
                                                                      .fileOpener = fileOpener,
                                                                      .openUrl = [](const QUrl&) { return false; }}),
                                  .os = platform::HostOs::Linux,
                                  .drags = &drags},
                .installOffer = installOffer,
                .os = platform::HostOs::Linux,
                .openUrl =
                    [this](const QUrl& url) {
                        opened.append(url);
                        return true;
                    },
                .endProcess = [this] { ++endedProcess; },
                .pasteboard = &pasteboard,
                .hotkeys = &hotkeys,
                .updateCheck = updateCheck,
                .selfUpdate = selfUpdate,
                .runningVersion = [] { return QStringLiteral("1.0"); },
                .saveRecoveryKit =
                    [this](QString kit) { return ui::downloadRecoveryKit(kit, dir.file(QStringLiteral("downloads"))); },
            },
            autostart, voiceSettings);
        state->initState();
        settle();
    }

    // Lets queued steps (the first frame, the step after a show) run.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    void addItem(const QString& text) { ASSERT_TRUE(repo->capture().captureText(text)); }

    void showPicker(platform::Summon summon = platform::Summon::historyHotkey) {
        await(state->show(summon));
        settle();
    }

    // Presses the named button, door or link once it takes presses (a screen's first step may come later).
    void tap(const char* objectName) {
        widgets::Hoverable* control = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                control = window->findChild<widgets::Hoverable*>(QString::fromLatin1(objectName));
                return control && control->hasHandler();
            },
            10'000))
            << objectName;
        control->tap();
        settle();
    }

    // Time since the last show moves on, so a blur counts.
    void passGrace() { time.advance(app::RealAppState::kBlurGraceMs); }

    [[nodiscard]] QStringList noticeTitles() const {
        QStringList titles;
        for (const auto& notice : notifier.shown)
            titles.append(notice.title);
        return titles;
    }
};

} // namespace tesra::test
