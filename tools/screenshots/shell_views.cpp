// The app shell's window as people see it: the real application state over a desktop repository in a scratch
// folder, every outside piece a fake, on a clock that stands still.
#include "shell_views.h"

#include "fakes/fake_account_binding.h"
#include "fakes/fake_brightness.h"
#include "fakes/fake_display_geometry.h"
#include "fakes/fake_file_picker.h"
#include "fakes/fake_status_item.h"
#include "fakes/fake_voice.h"
#include "shot_support.h"

#include "app/links/desktop_links.h"
#include "app/neighbours/account_binding.h"
#include "app/neighbours/voice_control.h"
#include "app/shell/real_app_state.h"
#include "app/surfaces/gem_toast.h"
#include "app/surfaces/load_failure_window.h"
#include "app/tray/status_item.h"
#include "app/window/display_geometry.h"
#include "app/window/shell_window.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/demo/demo_seed.h"
#include "data/repo/local_desk_repo.h"
#include "fakes/recording_file_opener.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"
#include "platform/fake/fake_notifier.h"
#include "platform/log/error_guard.h"
#include "theme/platform_brightness.h"
#include "theme/tesra_theme.h"
#include "ui/drag/drag_tracker.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>

#include <cstdio>
#include <functional>

namespace tesra::screenshots {

namespace {

using theme::TesraColors;

// One picture of the shell window. The flags and the install offer shape the desk and the state
// before they start; arrange acts on the running state afterwards. Without demo the history is not
// empty but holds four short captured texts.
struct Shot {
    QString name;
    bool demo = false;     // the sample items of "try with sample data"
    bool tuning = false;   // search tuning switched on
    bool tourSeen = false; // the picker's tour was walked before, so nothing waits for it
    std::optional<platform::BundleLocation> installOffer;
    std::function<void(app::RealAppState&, app::FakeAccountBinding&, app::FakeVoice&)> arrange;
};

// Assembles the application state from fakes, brings the picker up and saves the window. ShellDeps
// is filled with references and pointers to the locals here, so state is declared after all of
// them and is destroyed first. A new dependency belongs above state for the same reason.
bool render(const QDir& out, const TesraColors& colors, const Shot& shot) {
    // The repository reads the tuning switch once, when it is made.
    if (shot.tuning) qputenv("TESRA_SEARCH_TUNING", "1");
    ScratchDesk desk;
    // The environment belongs to the whole process, so the switch is taken back as soon as the
    // desk is built; otherwise the shots that follow would have tuning on as well.
    qunsetenv("TESRA_SEARCH_TUNING");
    // The host's answers are laid down before the load and before the state starts, so each is
    // ready whenever it is first asked for.
    desk.host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
    desk.host.answer(QStringLiteral("tesra/input"), QStringLiteral("accessibilityTrusted"), true);
    // An invalid QVariant reports no app in front, and in the next line no caret position, so
    // nothing of the real desktop enters the picture.
    desk.host.answer(QStringLiteral("tesra/frontmost"), QStringLiteral("frontmost"), QVariant());
    desk.host.answer(QStringLiteral("tesra/frontmost"), QStringLiteral("caretScreenPoint"), QVariant());
    for (const char* method : {"present", "dismiss", "activate"})
        desk.host.answer(QStringLiteral("tesra/activate"), QString::fromLatin1(method), false);
    await(desk.repo.load());
    // No theme object is made here, unlike in the settings pictures; the colour set reaches the
    // window through the appearance setting, which is therefore written before the state exists.
    desk.repo.settings().setAppearance(colors.isDark ? platform::Appearance::dark : platform::Appearance::light);
    if (shot.tourSeen) desk.repo.settings().markCoachMarksSeen();
    if (shot.demo) {
        // Seeds only an empty history, so no text may be captured ahead of it; the plain captures
        // are in the other branch.
        desk.repo.demo().seedIfEmpty();
    } else {
        for (const char* text : {"Quarterly numbers are in the shared folder", "https://tesra.app/help/search",
                                 "git rebase --onto main feature~3 feature", "Meet at 10:30 by the north entrance"})
            desk.repo.capture().captureText(QString::fromUtf8(text));
    }

    platform::FakeNotifier notifier;
    app::FakeDisplayGeometry displays;
    // The pointer lies inside the single work area set in the next line, 1920 by 1080 from the
    // origin, so a display can be found for it.
    displays.pointerAt = QPoint(200, 200);
    displays.areas = {app::WorkArea{{0, 0}, {1920, 1080}}};
    app::FakeStatusItem tray;
    app::FakeAccountBinding account;
    theme::FakeBrightness brightness;
    app::DesktopLinks links;
    ui::DragTracker drags(desk.time, desk.time);
    ui::dialogs::FakeFilePicker filePicker;
    files::RecordingFileOpener fileOpener;
    app::ShellWindow window;
    // Filled in by makeVoice below and null until the state calls it. It only observes: the state
    // owns the voice, so the pointer is good no longer than the state.
    app::FakeVoice* voice = nullptr;
    app::RealAppState state(
        app::ShellDeps{
            .repo = desk.repo,
            .host = desk.host,
            .clock = desk.time,
            .timers = desk.time,
            .notifier = notifier,
            .displays = displays,
            .window = window,
            .tray = tray,
            .account = account,
            .brightness = brightness,
            .links = links,
            .makeVoice =
                [&voice](repo::LocalDeskRepo&) {
                    auto made = std::make_unique<app::FakeVoice>();
                    // The address is taken before the return hands ownership to the state;
                    // afterwards made is empty.
                    voice = made.get();
                    return made;
                },
            .popupServices = {.clock = &desk.time,
                              .timers = &desk.time,
                              .helpLinks = {.urlFor = [](const QString& key) { return key; }},
                              .dialogs = ui::PickerDialogs::make({.clock = desk.time,
                                                                  .timers = desk.time,
                                                                  .filePicker = filePicker,
                                                                  .fileOpener = fileOpener,
                                                                  .openUrl = [](const QUrl&) { return false; }}),
                              .os = platform::HostOs::Linux,
                              .drags = &drags},
            .installOffer = shot.installOffer,
            .os = platform::HostOs::Linux,
        },
        false, false);
    // Starting is a step of its own after construction, and the picker can be summoned only once
    // it has run and its events are handled.
    state.initState();
    settle();
    // With an install offer the picker is not summoned, so the picture keeps what the start itself
    // put up. Every other shot opens the history as its hotkey would and waits until that is done.
    if (!shot.installOffer) await(state.show(platform::Summon::historyHotkey));
    settle();
    // The voice is dereferenced here, so the state must have called makeVoice by now.
    if (shot.arrange) shot.arrange(state, account, *voice);
    settle();
    return save(window, out, shot.name, colors);
}

// Needs no desk or state: the window is given its folder and error as plain text, so no database
// has to be broken for the picture, and its callback does nothing.
bool renderLoadFailure(const QDir& out, const TesraColors& colors) {
    app::LoadFailureWindow window(QStringLiteral("/home/ada/.local/share/tesra"),
                                  QStringLiteral("file is not a database (while opening tesras.db)"), [] {});
    // This window brings its own theme, so the colours are set on that one instead of adding a
    // second, and before show so that the first paint has them.
    theme::TesraTheme::providerOf(&window)->setColors(colors);
    window.show();
    settle();
    return save(window, out, QStringLiteral("shell-load-failure"), colors);
}

// The keep hotkey's card, caught as the glint crosses the gem (dark in either colour set).
bool renderGemToast(const QDir& out, const TesraColors& colors) {
    // The colour set goes no further than save, so the two runs differ in the file's name and not
    // in the card.
    app::GemToast toast;
    toast.show();
    // Set by hand after show, so the moment pictured does not depend on how long drawing takes.
    toast.setProgress(0.45);
    settle();
    return save(toast, out, QStringLiteral("shell-gem-toast"), colors);
}

} // namespace

bool renderShellViews(const QDir& out, const TesraColors& colors) {
    // Most arrange functions go through the account fake or the popup host's callbacks, the same
    // route a click in the picker takes, so the state reacts by its own logic.
    const QList<Shot> shots = {
        {.name = QStringLiteral("shell-banner-signed-out"),
         .arrange = [](app::RealAppState&, app::FakeAccountBinding& account,
                       app::FakeVoice&) { account.setFlags(true, false); }},
        {.name = QStringLiteral("shell-banner-verify"),
         .arrange = [](app::RealAppState&, app::FakeAccountBinding& account,
                       app::FakeVoice&) { account.setFlags(false, true); }},
        {.name = QStringLiteral("shell-banner-demo"), .demo = true},
        {.name = QStringLiteral("shell-banner-search-rebuild"),
         // The backlog comes from the enrichment cycle; the picture sets the banner's facts directly.
         .arrange = [](app::RealAppState& state, app::FakeAccountBinding&,
                       app::FakeVoice&) { state.banners()->update({.vectorBacklog = 1234567}); }},
        {.name = QStringLiteral("shell-tuning-panel"),
         .tuning = true,
         .arrange = [](app::RealAppState& state, app::FakeAccountBinding&,
                       app::FakeVoice&) { state.setTuningOpen(true); }},
        {.name = QStringLiteral("shell-install-offer"), .installOffer = platform::BundleLocation::diskImage},
        {.name = QStringLiteral("shell-voice-offer"),
         .tourSeen = true,
         .arrange =
             [](app::RealAppState&, app::FakeAccountBinding&, app::FakeVoice& voice) {
                 // Set before voice.set, so the size is already right when the offer is made
                 // known.
                 voice.downloadBytes = 0; // the models ship with this build
                 voice.set({}, true);
             }},
        {.name = QStringLiteral("shell-onboarding"),
         .arrange = [](app::RealAppState& state, app::FakeAccountBinding&,
                       app::FakeVoice&) { state.popupView()->host().onConnect(); }},
        {.name = QStringLiteral("shell-add-device"),
         .arrange =
             [](app::RealAppState& state, app::FakeAccountBinding& account, app::FakeVoice&) {
                 // The key is in place before the callback runs, so the state finds an account
                 // that already has one.
                 account.key = crypto::SecretBytes(QByteArray(32, 'k'));
                 state.popupView()->host().onAddPhone();
             }},
        {.name = QStringLiteral("shell-recovery-kit"),
         .arrange =
             [](app::RealAppState& state, app::FakeAccountBinding& account, app::FakeVoice&) {
                 // Key, address and the created flag describe a newly made account and must all be
                 // set before afterDesktopConnect looks at them. That call's result is dropped on
                 // purpose: nothing here waits for it to end, and the settle that follows arrange
                 // gives it time to bring up the kit.
                 account.key = crypto::SecretBytes(QByteArray(32, 'k'));
                 account.accountEmail = QStringLiteral("ada@example.com");
                 account.created = true;
                 (void)platform::guarded(state.afterDesktopConnect(), QStringLiteral("recovery kit picture"));
             }},
        {.name = QStringLiteral("shell-settings"),
         .arrange = [](app::RealAppState& state, app::FakeAccountBinding&,
                       app::FakeVoice&) { state.popupView()->host().onOpenSettings(); }},
    };
    bool ok = true;
    // A failed shot is remembered in ok, but the loop goes on to the next.
    for (const Shot& shot : shots)
        ok = render(out, colors, shot) && ok;
    // The shots' result stands last, so a failure among them does not keep the load-failure window
    // from being drawn; the toast follows once that picture is written.
    return renderLoadFailure(out, colors) && renderGemToast(out, colors) && ok;
}

} // namespace tesra::screenshots
