/*
 * Runs the voice pane inside the real settings window against a fake dictation model. A test fills
 * in the starting state, saved words and platform, calls openVoice(), and then either pushes new
 * states into the fake or clicks controls found by object name. States flow from the model to the
 * pane and are checked on the widgets; clicks flow back and are checked in the fake's list of
 * calls. The pane owns the fake, so the pointers a test holds are good only until the window is
 * opened again.
 */
#include "ui/settings/voice_pane.h"

#include "fakes/fake_voice_pane_model.h"
#include "ui/dialogs/shared/growing_text_edit.h"
#include "ui/onboarding/screen_parts.h"
#include "widgets/settings_toggle.h"
#include "widgets/settings_toggle_row.h"
#include "widgets/text_label.h"

#include "settings_fixture.h"

#include <QComboBox>

namespace tesra::ui::settings {
namespace {

using widgets::GhostButton;
using widgets::SettingsToggleRow;

// The entry without an id stands for the system default. Id 4 sits in row 2, so code that confused
// a row number with a device id would fail here.
const QList<VoiceDevice> kDevices{{.id = std::nullopt, .name = QStringLiteral("System default microphone")},
                                  {.id = 1, .name = QStringLiteral("USB Audio (ALSA)")},
                                  {.id = 4, .name = QStringLiteral("Webcam (PulseAudio)")}};

// Fields not named here keep their defaults, so there is no chosen device, no last result and
// nothing pending. Tests copy this state and change only the field they are about.
VoicePaneState readyState() {
    return {.enabled = true, .ready = true, .message = QStringLiteral("Ready"), .maxSeconds = 600, .devices = kDevices};
}

// The settings window opened on its Voice pane over a fake dictation model. What the model starts with is set
// before opening; `model` is the fake the open pane drives.
class VoicePaneTest : public SettingsFixture {
protected:
    // openVoice() copies this, the saved words and the platform into the new pane, so changing
    // them later has no effect until it is called again. An open pane is changed through set().
    VoicePaneState initial = readyState();
    VoiceWords savedWords;
    platform::HostOs os = platform::HostOs::Linux;
    // Not owned. The pane holds the fake, and each openVoice() replaces both this pointer and the
    // one below.
    FakeVoicePaneModel* model = nullptr;
    VoicePane* voice = nullptr;

    void openVoice() {
        // The window calls this function to build its Voice pane, so both pointers are filled in
        // as a side effect of opening.
        open({.voicePane =
                  [this] {
                      auto fake = std::make_unique<FakeVoicePaneModel>();
                      fake->current = initial;
                      fake->saved = savedWords;
                      // The plain pointer is taken before the move below, which leaves `fake`
                      // empty.
                      model = fake.get();
                      voice = new VoicePane({.model = std::move(fake),
                                             .copyText = [this](const QString& text) { copied << text; },
                                             .os = os});
                      return voice;
                  },
              .openOnVoice = true});
    }
    void set(VoicePaneState state) {
        model->set(std::move(state));
        // The pane gets its chance to react to the new state here, before the test looks at any
        // widget.
        settle();
    }

    SettingsToggleRow* toggle(const char* name) const { return find<SettingsToggleRow>(QString::fromLatin1(name)); }
    GhostButton* button(const char* name) const { return find<GhostButton>(QString::fromLatin1(name)); }
    // Asks whether the widget would show if the pane did, so the answer reflects what the pane
    // hides itself and not whether the window is on screen.
    bool shown(const char* name) const { return find(QString::fromLatin1(name))->isVisibleTo(voice); }
    QString label(const char* name) const { return find<widgets::TextLabel>(QString::fromLatin1(name))->text(); }
    dialogs::GrowingTextEdit* field(const char* name) const {
        return find<dialogs::GrowingTextEdit>(QString::fromLatin1(name));
    }
};

// Which controls act, and which show, in each state of dictation.
TEST_F(VoicePaneTest, ControlsFollowTheState) {
    // The "Acts" columns mean that a control has a handler, or is enabled in the case of the
    // microphone list. The "Shown" columns mean that it is not hidden within the pane.
    struct Case {
        const char* name;
        VoicePaneState state;
        bool enableActs, shortcutsAct, microphoneActs, testActs;
        bool stopShown, cancelShown, volumeShown, downloadShown, setupShown, micSettingsShown, pendingShown;
    };
    VoicePaneState recording = readyState();
    recording.recording = true;
    recording.level = 0.05;
    VoicePaneState transcribing = readyState();
    transcribing.processing = true;
    VoicePaneState pending = readyState();
    pending.pending = true;
    // This state and the failed one below share the same half-done download, so both show the
    // progress row. The launching flag is what keeps retry hidden and lets cancel show.
    const VoicePaneState launching{.enabled = true, .launching = true, .downloadProgress = 0.5};
    const VoicePaneState failed{.enabled = true, .micDenied = true, .downloadProgress = 0.5};
    const VoicePaneState off{};
    const QList<Case> cases{
        //                                      enable shortcuts mic  test   stop   cancel volume dl     setup  micSet
        //                                      pending
        {"ready", readyState(), true, true, true, true, false, false, false, false, false, false, false},
        {"recording", recording, true, false, false, false, true, true, true, false, false, false, false},
        {"transcribing", transcribing, true, false, false, false, false, true, false, false, false, false, false},
        {"launching", launching, true, false, false, false, false, true, false, true, false, false, false},
        {"result pending", pending, false, true, true, false, false, false, false, false, false, false, true},
        {"setup failed, microphone denied", failed, true, true, true, false, false, false, false, true, true, true,
         false},
        {"off", off, true, true, true, false, false, false, false, false, false, false, false},
    };
    // One pane goes through all the rows, so each row also checks that whatever the previous state
    // showed or blocked has been put back.
    openVoice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(c.state);
        EXPECT_EQ(toggle("voiceEnable")->toggle()->hasHandler(), c.enableActs);
        EXPECT_EQ(toggle("voiceShortcuts")->toggle()->hasHandler(), c.shortcutsAct);
        // Punctuation has no column because it can be switched in every state listed.
        EXPECT_TRUE(toggle("voicePunctuation")->toggle()->hasHandler());
        EXPECT_EQ(find<QComboBox>(QStringLiteral("voiceDevices"))->isEnabled(), c.microphoneActs);
        EXPECT_EQ(button("voiceTest")->hasHandler(), c.testActs);
        EXPECT_EQ(shown("voiceStop"), c.stopShown);
        EXPECT_EQ(shown("voiceCancel"), c.cancelShown);
        EXPECT_EQ(shown("voiceVolume"), c.volumeShown);
        EXPECT_EQ(shown("voiceDownload"), c.downloadShown);
        EXPECT_EQ(shown("voiceRetry"), c.setupShown);
        EXPECT_EQ(shown("voiceMicSettings"), c.micSettingsShown);
        // Retrying and discarding a pending result are offered together, so one column covers both
        // buttons.
        EXPECT_EQ(shown("voiceRetrySave"), c.pendingShown);
        EXPECT_EQ(shown("voiceDiscard"), c.pendingShown);
        // Only states built from readyState() carry a message; for the others the label must be
        // empty, not left over from the row before.
        EXPECT_EQ(label("voiceMessage"), c.state.message);
    }
    // The volume is the level times eight, at most full.
    set(recording);
    EXPECT_DOUBLE_EQ(voice->volume(), 0.4);
    // The earlier level gave 0.05 × 8 = 0.4. This one would give 4, so it tests the upper bound.
    recording.level = 0.5;
    set(recording);
    EXPECT_DOUBLE_EQ(voice->volume(), 1.0);
}

TEST_F(VoicePaneTest, APendingResultTakesNeitherTheSwitchNorATestButOffersRetryAndDiscard) {
    initial.pending = true;
    openVoice();
    // The clicks are sent even though nothing should happen, since a control that merely looked
    // inactive could still reach the model.
    QTest::mouseClick(toggle("voiceEnable")->toggle(), Qt::LeftButton);
    QTest::mouseClick(button("voiceTest"), Qt::LeftButton);
    EXPECT_TRUE(model->calls.isEmpty()) << model->calls.join(u',').toStdString();
    QTest::mouseClick(button("voiceRetrySave"), Qt::LeftButton);
    QTest::mouseClick(button("voiceDiscard"), Qt::LeftButton);
    EXPECT_EQ(model->calls, (QStringList{"retry save", "discard"}));

    set(readyState());
    QTest::mouseClick(toggle("voiceEnable")->toggle(), Qt::LeftButton);
    QTest::mouseClick(button("voiceTest"), Qt::LeftButton);
    QTest::mouseClick(toggle("voiceShortcuts")->toggle(), Qt::LeftButton);
    QTest::mouseClick(toggle("voicePunctuation")->toggle(), Qt::LeftButton);
    // The first two calls are the retry and discard from above, so they are skipped. The switch
    // reports "disable" because the ready state has voice on, and the other two start on as well.
    EXPECT_EQ(model->calls.mid(2), (QStringList{"disable", "test", "shortcuts off", "punctuation off"}));
}

TEST_F(VoicePaneTest, TheMicrophoneListStartsWithTheDefaultAndChoosingItStoresNoDevice) {
    initial.device = 4;
    openVoice();
    auto* devices = find<QComboBox>(QStringLiteral("voiceDevices"));
    ASSERT_EQ(devices->count(), 3);
    EXPECT_EQ(devices->itemText(0), QStringLiteral("System default microphone"));
    EXPECT_EQ(devices->currentText(), QStringLiteral("Webcam (PulseAudio)"));
    // Qt emits activated only when a user picks an entry, not when code sets the index, so the
    // signal is raised by hand. Row 0 has no id and is reported as the default.
    devices->activated(0);
    devices->activated(1);
    EXPECT_EQ(model->calls, (QStringList{"device default", "device 1"}));

    // The selection follows the model; a device the list lacks selects nothing; no list hides the row.
    VoicePaneState state = readyState();
    state.device = 1;
    set(state);
    EXPECT_EQ(devices->currentText(), QStringLiteral("USB Audio (ALSA)"));
    // No entry has id 9, so the selection becomes -1 instead of falling back to the default, which
    // would misreport what the model uses.
    state.device = 9;
    set(state);
    EXPECT_EQ(devices->currentIndex(), -1);
    state.devices.clear();
    set(state);
    EXPECT_FALSE(shown("voiceDeviceRow"));
}

TEST_F(VoicePaneTest, SavedWordsComeBackWhenThePaneOpensAgain) {
    savedWords.vocabulary = {QStringLiteral("Tesra")};
    openVoice();
    EXPECT_EQ(field("voiceSpellings")->toPlainText(), QStringLiteral("Tesra"));
    EXPECT_TRUE(field("voiceRules")->toPlainText().isEmpty());
    EXPECT_FALSE(shown("voiceStatus"));

    // Three things are cleaned up at once: the exact repeat, the spaces around the second word and
    // the empty last line. Two words remain.
    field("voiceSpellings")->setPlainText(QStringLiteral("iPhone\niPhone\n  Tesra  \n"));
    field("voiceRules")->setPlainText(QStringLiteral("cloud code => Claude Code | Chrome"));
    QTest::mouseClick(button("voiceSave"), Qt::LeftButton);
    // Saving may finish after the click returns, so the status is polled instead of read once.
    QTRY_COMPARE(voice->status(), QStringLiteral("Saved on this device. Applies to new recordings."));
    EXPECT_EQ(model->saved.vocabulary, (QStringList{"iPhone", "Tesra"}));

    // The fake goes away with its pane, so its saved words are carried over before reopening, as a
    // real store would keep them. The app name comes back as "chrome" because parsing lowered it.
    savedWords = model->saved;
    openVoice();
    EXPECT_EQ(field("voiceSpellings")->toPlainText(), QStringLiteral("iPhone\nTesra"));
    EXPECT_EQ(field("voiceRules")->toPlainText(), QStringLiteral("cloud code => Claude Code | chrome"));
}

// A refused rule and a failed write each say so under the button; the fields keep what was typed.
TEST_F(VoicePaneTest, RefusalsAndFailedWritesKeepTheTypedWords) {
    openVoice();
    field("voiceRules")->setPlainText(QStringLiteral("a => b | x | y"));
    QTest::mouseClick(button("voiceSave"), Qt::LeftButton);
    QTRY_COMPARE(voice->status(), QStringLiteral("Use a replacement, optionally followed by | chrome."));
    // The rule is refused while the text is being parsed, so no write is ever asked of the model.
    EXPECT_TRUE(model->calls.isEmpty());

    field("voiceRules")->setPlainText(QStringLiteral("a => b"));
    model->failWrites = true;
    QTest::mouseClick(button("voiceSave"), Qt::LeftButton);
    QTRY_COMPARE(voice->status(), QStringLiteral("Could not save settings. Try again."));
    EXPECT_EQ(field("voiceRules")->toPlainText(), QStringLiteral("a => b"));
    // The button must leave its busy state after a failure too, or the user could not try again.
    EXPECT_FALSE(find<ActionButton>(QStringLiteral("voiceSave"))->busy());
}

TEST_F(VoicePaneTest, TheLastResultCanBeCopiedAndItsRawTranscriptShown) {
    initial.text = QStringLiteral("Meet Claude at noon.");
    initial.raw = QStringLiteral("meet cloud at noon");
    openVoice();
    EXPECT_EQ(field("voiceText")->toPlainText(), initial.text);
    EXPECT_FALSE(shown("voiceRaw"));
    QTest::mouseClick(button("voiceCopy"), Qt::LeftButton);
    // Copying takes the finished text, not the raw transcript, even though both are present.
    EXPECT_EQ(copied, QStringList{initial.text});
    QTest::mouseClick(button("voiceRawToggle"), Qt::LeftButton);
    EXPECT_TRUE(shown("voiceRaw"));
    EXPECT_EQ(field("voiceRaw")->toPlainText(), initial.raw);
    QTest::mouseClick(button("voiceRawToggle"), Qt::LeftButton);
    EXPECT_FALSE(shown("voiceRaw"));

    // A state without a result text leaves nothing to copy, so the button goes away.
    VoicePaneState empty = readyState();
    set(empty);
    EXPECT_FALSE(shown("voiceCopy"));
}

// The key texts use the platform's names, and the limit is worded from the worker's longest recording.
TEST_F(VoicePaneTest, KeyNamesAndTheRecordingLimit) {
    // Only whole minutes are worded as minutes, with 60 in the singular. 90 is not a multiple of
    // 60, so it stays in seconds, as does anything under a minute.
    for (const auto& [seconds, text] : QList<std::pair<int, QString>>{
             {60, "1 minute"}, {600, "10 minutes"}, {120, "2 minutes"}, {90, "90 seconds"}, {45, "45 seconds"}})
        EXPECT_EQ(VoicePane::limitText(seconds), text) << seconds;

    openVoice();
    EXPECT_EQ(toggle("voiceShortcuts")->findChild<widgets::TextLabel*>(QStringLiteral("settingsLabel"))->text(),
              QStringLiteral("Right Alt shortcuts"));
    EXPECT_TRUE(label("voiceHowTo").startsWith(QStringLiteral("Hold Right Alt to dictate.")));
    EXPECT_TRUE(label("voiceHowTo").contains(QStringLiteral("Hold Ctrl first to save a voice note instead.")));
    EXPECT_TRUE(label("voiceLimitNote").startsWith(QStringLiteral("Pressing Right Alt briefly opens")));
    EXPECT_TRUE(label("voiceLimitNote").endsWith(QStringLiteral("Recording ends after 10 minutes.")));

    // The platform is handed over when the pane is built, so the window is opened again to see the
    // other key names.
    os = platform::HostOs::MacOs;
    openVoice();
    EXPECT_TRUE(label("voiceHowTo").startsWith(QStringLiteral("Hold Right Option to dictate.")));
    EXPECT_TRUE(label("voiceHowTo").contains(QStringLiteral("Hold Control first")));
}

// The switch says what turning voice on really downloads, and the limit reads the same before the worker is ready
// as after: a build that ships its models downloads nothing, and the worker records for ten minutes.
TEST_F(VoicePaneTest, TheSetupNoteSaysWhatThisBuildDownloadsAndTheLimitIsOne) {
    // Zero bytes and an unknown size are different cases: zero means that the models come with the
    // build, while no value leaves the size out of the sentence.
    struct Case {
        std::optional<qint64> bytes;
        QString note;
    };
    for (const Case& c :
         {Case{0, "Off until you turn it on. Its models come with Tesra: nothing is downloaded."},
          Case{716'000'000, "Off until you turn it on. Downloads 716 MB of models once during first "
                            "setup."},
          Case{std::nullopt, "Off until you turn it on. Downloads its models once during first setup."}}) {
        // Nothing but the size is set, so voice is off and no worker has reported a limit.
        // Megabytes are decimal: 716,000,000 bytes read as 716 MB, where units of 1,048,576 would
        // give about 682.
        initial = VoicePaneState{.downloadBytes = c.bytes};
        openVoice();
        EXPECT_EQ(toggle("voiceEnable")->findChild<widgets::TextLabel*>(QStringLiteral("settingsSub"))->text(), c.note);
        EXPECT_TRUE(label("voiceLimitNote").endsWith(QStringLiteral("Recording ends after 10 minutes.")))
            << label("voiceLimitNote").toStdString();
    }
    set(readyState());
    EXPECT_TRUE(label("voiceLimitNote").endsWith(QStringLiteral("Recording ends after 10 minutes.")));
}

} // namespace
} // namespace tesra::ui::settings
