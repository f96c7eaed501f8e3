/*
 * Checks the tray menu as plain data, without building a real menu widget. statusMenu turns a
 * StatusMenuInputs value into a list of MenuItem, and outline flattens that list into one line of
 * keys so that a whole menu can be compared as text. Labels, the tooltip and the voice state's key
 * are checked separately, since the outline carries none of them. A change to an entry's key or
 * position therefore shows up in the first test, and a change of wording in the later ones.
 */
#include "app/tray/status_menu.h"

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

// The menu written as its keys, "-" for a separator and "pause[...]" for the pause submenu, disabled entries
// marked with "!".
QString outline(const QList<MenuItem>& menu) {
    // Submenus are written by calling this function again, so nesting of any depth works. A list
    // of "show", a separator and a disabled "quit" becomes "show - !quit". The disabled mark is
    // added to normal entries only.
    QStringList words;
    for (const MenuItem& item : menu) {
        switch (item.type) {
        case MenuItem::Type::separator:
            words.append(QStringLiteral("-"));
            break;
        case MenuItem::Type::submenu:
            words.append(QStringLiteral("pause[") + outline(item.submenu) + u']');
            break;
        case MenuItem::Type::normal:
            words.append((item.disabled ? QStringLiteral("!") : QString()) + item.key);
            break;
        }
    }
    return words.join(u' ');
}

const QString kPause = QStringLiteral("pause[pause_10 pause_60 pause_inf - pause_help]");

TEST(StatusMenu, EntriesFollowTheState) {
    struct Case {
        const char* what;
        StatusMenuInputs in;
        QString menu;
    };
    // Most states end in the same entries. The two update rows spell out their own ending, because
    // an offered update puts install_update in place of check_update and a note adds a disabled
    // line after it.
    const QString tail = QStringLiteral("connect check_update - help quit");
    // Voice entries depend on more than readiness: a pending result hides dictate and note even
    // though voice is ready, and launching offers cancel without it. The stack entries need both
    // the switch on and a count above zero, so each half is also tried alone.
    const QList<Case> cases = {
        {"idle, no voice", {}, "show voice_settings " + kPause + " " + tail},
        {"voice ready",
         {.voice = {.ready = true}},
         "show voice_settings voice_dictate voice_note " + kPause + " " + tail},
        {"recording",
         {.voice = {.ready = true, .recording = true}},
         "show voice_settings voice_stop voice_cancel " + kPause + " " + tail},
        {"processing",
         {.voice = {.ready = true, .processing = true}},
         "show voice_settings voice_cancel " + kPause + " " + tail},
        {"launching", {.voice = {.launching = true}}, "show voice_settings voice_cancel " + kPause + " " + tail},
        {"a result pending",
         {.voice = {.ready = true, .pendingResult = true}},
         "show voice_settings " + kPause + " " + tail},
        {"paused", {.paused = true}, "show voice_settings resume " + tail},
        {"stack on with items",
         {.pasteStackOn = true, .stackCount = 3},
         "show voice_settings " + kPause + " !stack_info stack_clear " + tail},
        {"stack on and empty", {.pasteStackOn = true}, "show voice_settings " + kPause + " " + tail},
        {"stack off with items", {.stackCount = 3}, "show voice_settings " + kPause + " " + tail},
        {"update offered",
         {.availableUpdate = QStringLiteral("2.1.0")},
         "show voice_settings " + kPause + " connect install_update - help quit"},
        {"update note",
         {.updateNote = QStringLiteral("Tesra is up to date.")},
         "show voice_settings " + kPause + " connect check_update !update_note - help quit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outline(statusMenu(c.in)), c.menu) << c.what;
}

TEST(StatusMenu, LabelsSayWhatTheStateIs) {
    // Looks at the top level only and returns an empty string when the key is absent, so a missing
    // entry fails the label comparison.
    const auto labelOf = [](const QList<MenuItem>& menu, const QString& key) {
        for (const MenuItem& item : menu) {
            if (item.key == key) return item.label;
        }
        return QString();
    };
    const QList<MenuItem> idle = statusMenu({.pasteStackOn = true, .stackCount = 2});
    EXPECT_EQ(labelOf(idle, "show"), QStringLiteral("Open history"));
    EXPECT_EQ(labelOf(idle, "stack_info"), QStringLiteral("Paste stack: 2 queued"));
    EXPECT_EQ(labelOf(idle, "connect"), QStringLiteral("Connect to sync\u2026"));
    EXPECT_EQ(labelOf(idle, "check_update"), QStringLiteral("Check for updates\u2026"));
    EXPECT_EQ(labelOf(idle, "quit"), QStringLiteral("Quit Tesra"));
    const QList<MenuItem> connected = statusMenu({.connected = true, .availableUpdate = QStringLiteral("2.1.0")});
    EXPECT_EQ(labelOf(connected, "connect"), QStringLiteral("Sync: connected"));
    EXPECT_EQ(labelOf(connected, "install_update"), QStringLiteral("Install update 2.1.0"));
    // Positions matter here: with no voice ready, "show" and "voice_settings" come first and the
    // pause submenu is at index 2. Inside it, index 2 is pause_inf and index 4 is pause_help,
    // because the separator takes index 3.
    const MenuItem& pause = idle[2];
    EXPECT_EQ(pause.label, QStringLiteral("Pause capture"));
    EXPECT_EQ(pause.submenu[2].label, QStringLiteral("Until I resume it"));
    EXPECT_EQ(pause.submenu[4].label, QStringLiteral("About pausing\u2026"));
}

TEST(StatusMenu, TooltipNamesPauseAndAQueuedStack) {
    // The stack is named only when it is on and holds something: a count of 4 with the stack off
    // adds nothing, and neither does a stack that is on with a count of 0.
    EXPECT_EQ(trayTooltip(false, false, 0), QStringLiteral("Tesra: capturing"));
    EXPECT_EQ(trayTooltip(true, false, 4), QStringLiteral("Tesra: paused"));
    EXPECT_EQ(trayTooltip(false, true, 0), QStringLiteral("Tesra: capturing"));
    EXPECT_EQ(trayTooltip(true, true, 4), QStringLiteral("Tesra: paused \u00b7 stack 4"));
}

TEST(StatusMenu, VoiceKeyChangesOnlyWithTheFourValuesTheMenuReads) {
    EXPECT_EQ(VoiceMenuState{}.key(), QStringLiteral("false/false/false/false"));
    // Two fields are set but three parts come out true, so the key holds a derived value and is
    // not a plain copy of the fields.
    EXPECT_EQ((VoiceMenuState{.ready = true, .recording = true}).key(), QStringLiteral("true/true/true/false"));
    // Processing and launching are both "busy" and nothing else the menu shows.
    EXPECT_EQ((VoiceMenuState{.processing = true}).key(), (VoiceMenuState{.launching = true}).key());
}

} // namespace
} // namespace tesra::app
