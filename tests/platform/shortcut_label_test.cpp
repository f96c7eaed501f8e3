/*
 * Checks how key chords are spelled on each host, both from KeyChord values and inside finished
 * sentences. chordText and clickText build a label from the chord's fields, as symbols run
 * together on macOS and as names on Linux, while platformChords rewrites the symbols found in a
 * text and keeps the words around them. On Linux the scope decides what Command becomes: Ctrl
 * inside the window, Super in a system-wide hotkey.
 */
#include "platform/hotkeys/shortcut_label.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesra::platform {
namespace {

TEST(ShortcutLabel, ChordsUseTheSymbolsOnMacAndTheNamesOnLinux) {
    struct Case {
        KeyChord chord;
        ChordScope scope;
        const char* mac;
        const char* linux;
    };
    // The modifiers come out as control, option, shift, command, then the key, so control and
    // option with D give ⌃⌥D or Ctrl+Alt+D. A key with no modifier, such as Esc, gets no plus
    // sign.
    const std::vector<Case> cases = {
        {{.command = true, .key = "K"}, ChordScope::window, "⌘K", "Ctrl+K"},
        {{.control = true, .shift = true, .key = "Q"}, ChordScope::global, "⌃⇧Q", "Ctrl+Shift+Q"},
        {{.control = true, .option = true, .key = "D"}, ChordScope::global, "⌃⌥D", "Ctrl+Alt+D"},
        // All four in the platform's order; inside the window Command and Control are one Ctrl on Linux.
        {{.control = true, .option = true, .shift = true, .command = true, .key = "V"},
         ChordScope::window,
         "⌃⌥⇧⌘V",
         "Ctrl+Alt+Shift+V"},
        // A system-wide hotkey grabs Command as the Super key.
        {{.shift = true, .command = true, .key = "V"}, ChordScope::global, "⇧⌘V", "Shift+Super+V"},
        {{.key = "Esc"}, ChordScope::window, "Esc", "Esc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac);
        EXPECT_EQ(chordText(c.chord, HostOs::MacOs, c.scope), QString::fromUtf8(c.mac));
        EXPECT_EQ(chordText(c.chord, HostOs::Linux, c.scope), QString::fromUtf8(c.linux));
    }
    EXPECT_EQ(clickText({.command = true}, HostOs::MacOs), QString::fromUtf8("⌘-click"));
    // Only the modifiers count for a click: the key set here must leave no trace in the label.
    EXPECT_EQ(clickText({.command = true, .key = "ignored"}, HostOs::Linux), QStringLiteral("Ctrl-click"));
}

TEST(ShortcutLabel, TextsWrittenWithMacChordsReadWithLinuxNames) {
    struct Case {
        const char* mac;
        const char* linux;
    };
    // A symbol is joined with a plus to the key or symbol right after it, so ⌃⇧1 becomes
    // Ctrl+Shift+1. Before a hyphen or a space there is no plus: ⌘-click becomes Ctrl-click. A
    // comma still counts as a key, which gives "Ctrl+," for the settings chord.
    const std::vector<Case> cases = {
        {"Select a row and click the gem, or press ⌘K.", "Select a row and click the gem, or press Ctrl+K."},
        {"⌃⇧Q opens this window. ⌃⇧Space opens the small picker.",
         "Ctrl+Shift+Q opens this window. Ctrl+Shift+Space opens the small picker."},
        {"⌃⇧1 to ⌃⇧5 paste", "Ctrl+Shift+1 to Ctrl+Shift+5 paste"},
        {"⌘-click", "Ctrl-click"},
        {"press ⌘K here, or ⌃⇧W from any app", "press Ctrl+K here, or Ctrl+Shift+W from any app"},
        {"⌘, opens settings", "Ctrl+, opens settings"},
        {"no chords at all", "no chords at all"},
        {"a lone ⌘ stays a modifier", "a lone Ctrl stays a modifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac);
        const QString mac = QString::fromUtf8(c.mac);
        EXPECT_EQ(platformChords(mac, HostOs::MacOs), mac);
        EXPECT_EQ(platformChords(mac, HostOs::Linux), QString::fromUtf8(c.linux));
    }
}

} // namespace
} // namespace tesra::platform
