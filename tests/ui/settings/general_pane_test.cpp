/*
 * Key events, clicks and repository setters drive the general pane, and the tests check the stored
 * preferences, the rows' texts and the fixture's counters. Shortcut recording is judged by those
 * counters: one rises when the hotkeys are released for recording, the other when the repository
 * reports that they must be registered again. Failed chords, the platform and the permission's
 * first answer are set before open(), so they already shape the first drawing. Later changes reach
 * the window through a repository notification or a click that asks again.
 */
#include "ui/settings/general_pane.h"
#include "ui/settings/hotkey_row.h"
#include "ui/settings/settings_blocks.h"
#include "widgets/ghost_button.h"
#include "widgets/settings_toggle.h"
#include "widgets/settings_toggle_row.h"

#include "data/repo/capture/capture_pipeline.h"
#include "settings_fixture.h"

namespace tesra::ui::settings {
namespace {

// X key codes (evdev + 8) of the keys the recorder is shown.
constexpr quint32 kCodeQ = 24;
// Escape is evdev code 1 and so 9 here; the left Shift key is 42 and so 50.
constexpr quint32 kCodeEscape = 9;
constexpr quint32 kCodeShift = 50;

// Adds short ways to the pane, its shortcut rows and its switches; all of them need open() first,
// because they search the current view.
class GeneralPaneTest : public SettingsFixture {
protected:
    GeneralPane* general() { return pane<GeneralPane>(SettingsView::general); }
    // The id is the one that setFailedHotkeys() takes, so a test can fail a chord and find its row
    // by the same word.
    HotkeyRow* row(const QString& id) { return find<HotkeyRow>(QStringLiteral("hotkey_") + id); }
    // Clicks the switch inside the row and not the row itself, then lets the pane react to the
    // stored change.
    void toggle(const QString& name) {
        QTest::mouseClick(find<widgets::SettingsToggleRow>(name)->toggle(), Qt::LeftButton);
        settle();
    }
};

TEST_F(GeneralPaneTest, RecordingTakesOnlyChordsWithAModifierAndEveryWayOutRegistersAgain) {
    open();
    HotkeyRow* history = row(QStringLiteral("history"));
    EXPECT_EQ(history->chips(), (QStringList{"Ctrl", "Shift", "Q"}));

    QTest::mouseClick(history->changeButton(), Qt::LeftButton);
    EXPECT_TRUE(history->recording());
    EXPECT_EQ(unregistered, 1) << "a chord being recorded must not fire a global action";
    EXPECT_TRUE(history->pill()->hasFocus());

    // Pressing Shift is how a chord begins, so it must neither end the recording nor count as a
    // mistake.
    press(history->pill(), Qt::Key_Shift, kCodeShift, Qt::ShiftModifier);
    EXPECT_TRUE(history->recording()) << "a modifier alone changes nothing";
    EXPECT_FALSE(history->error());

    // A plain key is refused, but recording goes on so that the user can try again without
    // pressing Change.
    press(history->pill(), Qt::Key_Q, kCodeQ);
    EXPECT_TRUE(history->recording());
    EXPECT_EQ(history->lineText(), "Use at least one modifier (Ctrl / Alt / Shift / Super).");

    // The first chord with modifiers and a key ends the recording. It is stored in the
    // preferences, and the row then shows the same chips.
    press(history->pill(), Qt::Key_Q, kCodeQ, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_FALSE(history->recording());
    EXPECT_EQ(repo->prefs().historyHotkey.chipsOn(platform::HostOs::Linux), (QStringList{"Ctrl", "Alt", "Q"}));
    EXPECT_EQ(history->chips(), (QStringList{"Ctrl", "Alt", "Q"}));
    // Exactly one pass so far: neither the lone Shift nor the refused Q caused any.
    EXPECT_EQ(reregistered, 1) << "the setter ran the shell's registration pass";
    EXPECT_EQ(history->lineText(), "Use at least one modifier (Ctrl / Alt / Shift / Super).")
        << "the error stays until the next Change";

    // Escape cancels without changing the chord, is consumed (the settings stay open) and registers again.
    HotkeyRow* mini = row(QStringLiteral("mini"));
    // Kept as a whole binding, so the comparison after Escape covers more than the visible chips.
    const platform::HotkeyBinding before = repo->prefs().miniHotkey;
    mini->startRecording();
    press(mini->pill(), Qt::Key_Escape, kCodeEscape);
    EXPECT_FALSE(mini->recording());
    EXPECT_EQ(repo->prefs().miniHotkey, before);
    EXPECT_EQ(reregistered, 2);

    // A row that goes away while it records (the settings closed) registers the hotkeys again too.
    row(QStringLiteral("promote"))->startRecording();
    // Destroys the row in the middle of recording. The repository outlives the window, so its
    // callback can still count: one pass for the stored chord, one for Escape and one for this.
    window.reset();
    EXPECT_EQ(reregistered, 3);
}

TEST_F(GeneralPaneTest, FailedChordsSayWhyAndQuickPasteRowsAreNumbered) {
    // Only this id is marked as failed, so quickPaste1 below still shows its ordinary help.
    repo->settings().setFailedHotkeys({QStringLiteral("quickPaste2")});
    open();
    EXPECT_EQ(row(QStringLiteral("quickPaste2"))->lineText(),
              "This shortcut could not register. Another app may already use it; pick a different one.");
    EXPECT_EQ(row(QStringLiteral("quickPaste1"))->lineText(),
              "Paste the newest item from any device into the app you\u2019re in.");
    EXPECT_EQ(row(QStringLiteral("quickPaste5"))->chips(), (QStringList{"Ctrl", "Shift", "5"}));
}

// A chord refused because another of Tesra's rows took it first names that row, not some other app; when that row
// was refused too, another app holds the chord for both.
TEST_F(GeneralPaneTest, AChordHeldByAnotherTesraRowNamesThatRow) {
    // Both rows now hold the same chord, but only "mini" is reported as refused, which leaves
    // "history" as its holder.
    repo->settings().setMiniHotkey(repo->prefs().historyHotkey);
    repo->settings().setFailedHotkeys({QStringLiteral("mini")});
    open();
    HotkeyRow* mini = row(QStringLiteral("mini"));
    EXPECT_EQ(mini->lineText(),
              "Tesra\u2019s \u201cOpen history shortcut\u201d already uses this shortcut; pick a different one.");
    // isVisibleTo() asks whether the link is hidden within its row, independent of whether the row
    // itself is on screen.
    EXPECT_FALSE(mini->findChild<widgets::LearnMore*>()->isVisibleTo(mini)) << "the help is about other apps";

    // Changed while the window is open, so the row has to pick up the new reason from the
    // notification.
    repo->settings().setFailedHotkeys({QStringLiteral("history"), QStringLiteral("mini")});
    QTRY_COMPARE(mini->lineText(),
                 "This shortcut could not register. Another app may already use it; pick a different one.");
    EXPECT_TRUE(mini->findChild<widgets::LearnMore*>()->isVisibleTo(mini));
}

TEST_F(GeneralPaneTest, PasteStackOffEmptiesTheStackAndHidesItsRows) {
    repo->settings().setPasteStack(true);
    repo->capture().captureText(QStringLiteral("queued"));
    // Puts the repository's items on the stack, the captured text among them, so that switching
    // off has something to empty.
    repo->pushStackAll(repo->all());
    open();
    EXPECT_TRUE(row(QStringLiteral("stackPush"))->isVisible());
    EXPECT_TRUE(row(QStringLiteral("stackPop"))->isVisible());

    toggle(QStringLiteral("pasteStack"));
    EXPECT_FALSE(repo->pasteStackOn());
    EXPECT_TRUE(repo->pasteStack().isEmpty());
    EXPECT_FALSE(row(QStringLiteral("stackPush"))->isVisible());
    EXPECT_FALSE(row(QStringLiteral("stackPop"))->isVisible());
}

TEST_F(GeneralPaneTest, ARefusedLoginItemFlipsTheSwitchBack) {
    // Replaces the fixture's answer, so the host now refuses the change. Reading the login item
    // still answers true, which is why the switch starts on.
    host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("set"), false);
    open();
    auto* launch = find<widgets::SettingsToggleRow>(QStringLiteral("launchAtLogin"));
    ASSERT_TRUE(launch->toggle()->value());
    // Without this, a call made while opening could be taken for the one the click makes.
    host.clearCalls();
    QTest::mouseClick(launch->toggle(), Qt::LeftButton);
    // The preference and the switch are on before the click as well, so checking them right away
    // could pass before anything happened. Waiting for the host call first makes the two checks
    // below mean that they came back.
    QTRY_VERIFY(!host.callsTo(QStringLiteral("tesra/login_item"), QStringLiteral("set")).isEmpty());
    QTRY_VERIFY(repo->prefs().launchAtLogin);
    QTRY_VERIFY(launch->toggle()->value());
}

TEST_F(GeneralPaneTest, SegmentsStoreTheChosenLooks) {
    open();
    auto* appearance = find<Segmented>(QStringLiteral("appearance"));
    EXPECT_EQ(appearance->selected(), int(platform::Appearance::light));
    // A segment's index is the number of the stored value: the light look was selected under its
    // own enum value, and index 1 stores dark.
    appearance->click(1);
    settle();
    EXPECT_EQ(repo->prefs().appearance, platform::Appearance::dark);
    EXPECT_EQ(appearance->selected(), 1);
    find<Segmented>(QStringLiteral("popupSize"))->click(2);
    EXPECT_EQ(repo->prefs().popupSize, platform::PopupSize::standard);
}

TEST_F(GeneralPaneTest, AccessibilityIsCheckedWithoutPromptAndGrantedWithOne) {
    // Asking for the permission and opening its settings page are the macOS desktop's way.
    os = platform::HostOs::MacOs;
    // The platform is copied into the services when open() runs, so it must be set before; this
    // answer is read at each call and can change while the window is open.
    trusted = false;
    open();
    GeneralPane* pane = general();
    QTRY_COMPARE(pane->access(), GeneralPane::Access::notAllowed);
    // The list has one entry per question, so this shows a single check on opening and that it did
    // not prompt.
    EXPECT_EQ(accessPrompts, QList<bool>{false});
    EXPECT_EQ(find<widgets::TextLabel>(QStringLiteral("accessState"))->text(), "Not allowed yet");
    EXPECT_EQ(find<widgets::TextLabel>(QStringLiteral("accessManual"))->text(),
              "Everything else works without it. Picking an item still copies it, you just press \u2318V yourself.");
    EXPECT_TRUE(find(QStringLiteral("grantPrimary"))->isVisible());

    QTest::mouseClick(find(QStringLiteral("grantPrimary")), Qt::LeftButton);
    // The grant button does two things: it asks again, this time with the prompt, and it opens the
    // system's settings page.
    QTRY_COMPARE(accessSettingsOpened, 1);
    EXPECT_EQ(accessPrompts.last(), true);

    // The pane does not notice a new answer by itself; Re-check makes it ask.
    trusted = true;
    QTest::mouseClick(find(QStringLiteral("recheck")), Qt::LeftButton);
    QTRY_COMPARE(pane->access(), GeneralPane::Access::allowed);
    EXPECT_EQ(find<widgets::TextLabel>(QStringLiteral("accessState"))->text(), "Allowed");
    // Once access is allowed, the prominent button gives way to the quiet one.
    EXPECT_TRUE(find(QStringLiteral("grantGhost"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("grantPrimary"))->isVisible());
}

// Linux has no permission to grant: with XTest the row has nothing to say, and without it only Re-check can help.
TEST_F(GeneralPaneTest, OnLinuxTheAccessibilityRowSpeaksOfXTestAndOffersNoMacSettings) {
    // Joins the texts of all labels under a widget, hidden ones included, so one search covers the
    // whole row.
    const auto texts = [this](const QString& name) {
        QStringList out;
        for (auto* label : find(name)->findChildren<widgets::TextLabel*>())
            out.append(label->text());
        return out.join(u'|');
    };
    trusted = false;
    open();
    GeneralPane* pane = general();
    QTRY_COMPARE(pane->access(), GeneralPane::Access::notAllowed);
    EXPECT_TRUE(find(QStringLiteral("accessRow"))->isVisible());
    EXPECT_TRUE(find<widgets::TextLabel>(QStringLiteral("accessExplanation"))->text().contains("XTest"));
    EXPECT_EQ(find<widgets::TextLabel>(QStringLiteral("accessManual"))->text(),
              "Everything else works without it. Picking an item still copies it, you just press Ctrl+V yourself.");
    EXPECT_FALSE(find(QStringLiteral("grantPrimary"))->isVisible()) << "no settings page to open on Linux";
    EXPECT_FALSE(find(QStringLiteral("grantGhost"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("recheck"))->isVisible());
    EXPECT_FALSE(texts(QStringLiteral("showTray")).contains("menu bar"))
        << texts(QStringLiteral("showTray")).toStdString();
    EXPECT_TRUE(texts(QStringLiteral("showTray")).contains("Show icon in the system tray"));

    trusted = true;
    QTest::mouseClick(find(QStringLiteral("recheck")), Qt::LeftButton);
    QTRY_COMPARE(pane->access(), GeneralPane::Access::allowed);
    EXPECT_FALSE(find(QStringLiteral("accessRow"))->isVisible());
    // The heading must vanish along with the row, so it is looked for by its text among all labels
    // of the pane.
    for (auto* label : pane->findChildren<widgets::TextLabel*>()) {
        if (label->isVisible()) {
            EXPECT_NE(label->text(), QStringLiteral("ACCESSIBILITY")) << "its heading goes too";
        }
    }
    // Covers the whole test: neither opening nor checking again went to a settings page.
    EXPECT_EQ(accessSettingsOpened, 0);
}

} // namespace
} // namespace tesra::ui::settings
