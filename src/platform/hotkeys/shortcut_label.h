#pragma once

#include "platform/host_os.h"
#include "platform/hotkeys/system_hot_key.h"

#include <QString>
#include <QStringList>

namespace tesra::platform {

// A key chord as the screens name it. `command` is the macOS Command key: inside the window it is the primary
// modifier, which Linux spells Ctrl; a system-wide hotkey grabs it as the Super key.
struct KeyChord {
    bool control = false;
    bool option = false;
    bool shift = false;
    bool command = false;
    QString key; // "K", "Space", "1"; empty for a modifier-only chord such as the one of a modified click
};

// Where a chord is pressed, which decides what macOS's Command key is on Linux.
enum class ChordScope { window, global };

// The one writer of key chords for every screen: macOS spells a chord with its modifier symbols in the order
// ⌃⌥⇧⌘ and no separator ("⌘K", "⌃⇧Q"); Linux with their names joined by "+" ("Ctrl+K", "Ctrl+Shift+Q").
[[nodiscard]] QString chordText(const KeyChord& chord, HostOs os, ChordScope scope = ChordScope::window);

// A click with modifiers held: "⌘-click" on macOS, "Ctrl-click" on Linux.
[[nodiscard]] QString clickText(const KeyChord& modifiers, HostOs os);

// The caption of one modifier's key cap: "Ctrl", "Option", "Shift", "Cmd" on macOS; "Ctrl", "Alt", "Shift",
// "Super" on Linux, where a hotkey's Command is grabbed as the Super key.
[[nodiscard]] QString modifierCaption(HotkeyModifier modifier, HostOs os);

// A text written with macOS chords ("press ⌘K here, or ⌃⇧W from any app", "⌘-click") in the platform's
// names. Each run of modifier symbols with the key that follows it (a run of letters and digits, a single other
// character, or "-click") is one chord; in these texts ⌘ is always the window's primary modifier.
[[nodiscard]] QString platformChords(const QString& macText, HostOs os);

} // namespace tesra::platform
