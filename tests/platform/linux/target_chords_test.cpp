/*
 * Checks which copy and paste chords chordsForWmClass picks for a window, given the raw bytes of
 * its WM_CLASS property. Three constants spell out the possible answers, and a table pairs sample
 * property values with the one each must give. Each row goes through the same call and comparison,
 * so covering another program takes only a new row.
 */
#include "platform/linux/target_chords.h"

#include <gtest/gtest.h>

namespace tesra::platform::linux_host {
namespace {

using Key = KeyChord::Key;

const TargetChords kApplication{.paste = {.key = Key::v, .control = true},
                                .copy = KeyChord{.key = Key::c, .control = true}};
// Shift is added because plain Ctrl+C in a terminal interrupts the running program instead of
// copying.
const TargetChords kShiftedTerminal{.paste = {.key = Key::v, .control = true, .shift = true},
                                    .copy = KeyChord{.key = Key::c, .control = true, .shift = true}};
// No copy chord is expected here, so code using this value must handle an empty `copy`. The flag
// marks that Shift+Insert pastes the primary selection, not the clipboard.
const TargetChords kPrimaryTerminal{
    .paste = {.key = Key::insert, .shift = true}, .copy = std::nullopt, .pasteReadsPrimary = true};

// WM_CLASS values as the programs set them on X11: instance, then class, each ending in a NUL.
TEST(TargetChords, ChosenByTheWindowClass) {
    struct Case {
        const char* program;
        QByteArray wmClass;
        TargetChords want;
    };
    // The NULs are appended as single chars: a QByteArray built from a C string stops at the first
    // NUL, so one literal holding both names would lose the class.
    const auto wm = [](const char* instance, const char* className) {
        return QByteArray(instance) + '\0' + QByteArray(className) + '\0';
    };
    // The last rows guard the edges of the match. "xterminal-notes" begins with "xterm" yet must
    // get the application chords, as must an empty property, while "Alacritty" with no NUL at all
    // must still be recognised.
    for (const Case& c : {
             Case{"xterm", wm("xterm", "XTerm"), kPrimaryTerminal},
             Case{"uxterm", wm("xterm", "UXTerm"), kPrimaryTerminal},
             Case{"urxvt", wm("urxvt", "URxvt"), kPrimaryTerminal},
             Case{"GNOME Terminal", wm("gnome-terminal-server", "Gnome-terminal"), kShiftedTerminal},
             Case{"GNOME Console", wm("kgx", "Kgx"), kShiftedTerminal},
             Case{"Konsole", wm("konsole", "konsole"), kShiftedTerminal},
             Case{"Xfce Terminal", wm("xfce4-terminal", "Xfce4-terminal"), kShiftedTerminal},
             Case{"QTerminal (LXQt)", wm("qterminal", "qterminal"), kShiftedTerminal},
             Case{"LXTerminal", wm("lxterminal", "Lxterminal"), kShiftedTerminal},
             Case{"MATE Terminal", wm("mate-terminal", "Mate-terminal"), kShiftedTerminal},
             Case{"Alacritty", wm("Alacritty", "Alacritty"), kShiftedTerminal},
             Case{"kitty", wm("kitty", "kitty"), kShiftedTerminal},
             Case{"Tilix", wm("tilix", "Tilix"), kShiftedTerminal},
             Case{"Terminator", wm("terminator", "Terminator"), kShiftedTerminal},
             Case{"st", wm("st-256color", "St"), kShiftedTerminal},
             Case{"WezTerm", wm("org.wezfurlong.wezterm", "org.wezfurlong.wezterm"), kShiftedTerminal},
             Case{"a text editor", wm("gnome-text-editor", "Gnome-text-editor"), kApplication},
             Case{"Firefox", wm("Navigator", "firefox"), kApplication},
             Case{"a name that only contains a terminal's", wm("xterminal-notes", "Stickies"), kApplication},
             Case{"no class at all", QByteArray(), kApplication},
             Case{"a class without its NULs", QByteArray("Alacritty"), kShiftedTerminal},
         }) {
        // Names the program in a failure, since all rows share one expectation.
        SCOPED_TRACE(c.program);
        EXPECT_EQ(chordsForWmClass(c.wmClass), c.want);
    }
}

} // namespace
} // namespace tesra::platform::linux_host
