// The settings window on its Voice section, over a fake dictation model in each state worth seeing.
#include "voice_views.h"

#include "fakes/fake_voice_pane_model.h"
#include "shot_support.h"

#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/growing_text_edit.h"
#include "ui/settings/settings_view.h"
#include "ui/settings/voice_pane.h"
#include "widgets/ghost_button.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <functional>

namespace tesra::screenshots {

namespace {

using namespace ui::settings;

// One picture to take: the state and words the fake model starts with, then what is done to the
// pane before the grab. Members left out of an initializer keep their defaults, so a shot without
// `words` shows an empty word list.
struct Shot {
    QString name;
    VoicePaneState state;
    VoiceWords words;
    // Where the pane is scrolled to: 0 top, 1 bottom.
    double scroll = 0;
    // Optional; `render` tests it first, because calling an empty `std::function` throws.
    std::function<void(VoicePane&)> arrange;
};

// `id` is what a state's `device` refers to, not a position in this list: 2 is the Blue Yeti,
// although it stands at index 1.
const QList<VoiceDevice> kDevices{{.id = std::nullopt, .name = QStringLiteral("System default microphone")},
                                  {.id = 2, .name = QStringLiteral("Blue Yeti Stereo Microphone (PulseAudio)")},
                                  {.id = 5, .name = QStringLiteral("Webcam C920 Analog Stereo (ALSA)")}};

// Builds a fresh desk, window and model for each shot, so words saved by one `arrange` cannot show
// up in the next picture.
bool render(const QDir& out, const theme::TesraColors& colors, const Shot& shot) {
    // Declared before `window` so that it is destroyed after it: the view inside the window holds
    // pointers to the desk's clock.
    ScratchDesk desk;
    await(desk.repo.load());

    QWidget window;
    new theme::TesraTheme(&window, colors);
    // Filled in by the `voicePane` factory below, which also hands the pane to the view; kept so
    // that `arrange` can reach it.
    VoicePane* pane = nullptr;
    auto* view = new SettingsView(
        {.sources = SettingsSources::of(desk.repo),
         .voicePane =
             [&shot, &pane] {
                 auto model = std::make_unique<FakeVoicePaneModel>();
                 model->current = shot.state;
                 model->saved = shot.words;
                 pane = new VoicePane({.model = std::move(model), .os = platform::HostOs::Linux});
                 return pane;
             },
         .openOnVoice = true},
        SettingsServices{.clock = &desk.time, .timers = &desk.time, .os = platform::HostOs::Linux}, &window);
    // The window has no layout, so it has to take the view's size itself for the grab to fit the
    // view.
    window.resize(view->size());
    window.show();
    settle();
    if (shot.arrange) shot.arrange(*pane);
    settle();
    auto* scroll = view->findChild<QAbstractScrollArea*>(QStringLiteral("paneScroll"));
    // Done after `arrange` has settled, since that can change the content's height and with it the
    // maximum. The product is cut to a whole number: a maximum of 401 at 0.45 gives 180.
    scroll->verticalScrollBar()->setValue(int(scroll->verticalScrollBar()->maximum() * shot.scroll));
    settle();
    return save(window, out, shot.name, colors);
}

} // namespace

bool renderVoiceViews(const QDir& out, const theme::TesraColors& colors) {
    const VoicePaneState ready{.enabled = true,
                               .ready = true,
                               .message = QStringLiteral("Ready"),
                               .maxSeconds = 600,
                               .downloadBytes = 0, // this build ships its models
                               .devices = kDevices,
                               .device = 2};
    const VoicePaneState setup{.enabled = true,
                               .launching = true,
                               .message = QStringLiteral("Downloading Voice models: 42%"),
                               .downloadProgress = 0.42,
                               .downloadBytes = 716'000'000}; // a build that fetches them
    // Starts from `ready`, so devices and limits stay the same. `raw` has "cloud code" where
    // `text` has "Claude Code", matching the first correction in `words`.
    VoicePaneState pending = ready;
    pending.pending = true;
    pending.message = QStringLiteral("Could not save. Retry or copy the text in Voice settings.");
    pending.text = QStringLiteral("Send the Claude Code notes to Priya before the review on Thursday.");
    pending.raw = QStringLiteral("send the cloud code notes to priya before the review on thursday");
    VoicePaneState recording = ready;
    recording.recording = true;
    recording.level = 0.07;
    recording.message = QStringLiteral("Release Right Alt to finish");
    const VoiceWords words{
        .vocabulary = {QStringLiteral("Claude"), QStringLiteral("Tesra"), QStringLiteral("PostgreSQL")},
        .corrections = {{.heard = QStringLiteral("cloud code"), .replacement = QStringLiteral("Claude Code")},
                        {.heard = QStringLiteral("jay son"),
                         .replacement = QStringLiteral("JSON"),
                         .app = QStringLiteral("code")}}};
    // Names must differ, as each becomes a file name: "settings-voice" in the dark set is written
    // to `settings-voice-dark.png`, and a repeat would overwrite it.
    const QList<Shot> shots = {
        {.name = QStringLiteral("settings-voice"), .state = ready, .words = words},
        {.name = QStringLiteral("settings-voice-setup"), .state = setup},
        {.name = QStringLiteral("settings-voice-recording"), .state = recording, .words = words, .scroll = 0.35},
        {.name = QStringLiteral("settings-voice-pending"),
         .state = pending,
         .words = words,
         .scroll = 0.45,
         .arrange =
             [](VoicePane& pane) { pane.findChild<widgets::GhostButton*>(QStringLiteral("voiceRawToggle"))->tap(); }},
        {.name = QStringLiteral("settings-voice-words"),
         .state = ready,
         .words = words,
         .scroll = 1,
         .arrange =
             [](VoicePane& pane) {
                 auto* rules = pane.findChild<ui::dialogs::GrowingTextEdit*>(QStringLiteral("voiceRules"));
                 // Appends to the rules already shown, on a line of its own, so the saved
                 // corrections stay in the picture.
                 rules->setPlainText(rules->toPlainText() + QStringLiteral("\nteh => the | notes | mail"));
                 // Waits for the save to finish, so its outcome is on the pane before `render`
                 // scrolls and grabs.
                 await(pane.saveWords());
             }},
    };
    bool ok = true;
    // `render` stands left of `&&`, so the remaining pictures are still attempted after one fails,
    // while `ok` stays false.
    for (const Shot& shot : shots)
        ok = render(out, colors, shot) && ok;
    return ok;
}

} // namespace tesra::screenshots
