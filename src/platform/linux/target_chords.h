#pragma once

#include <QByteArray>

#include <optional>

namespace tesra::platform::linux_host {

// One key pressed with its modifiers. Keys are named here and turned into keysyms by the injector, so no X11 header
// reaches this one.
struct KeyChord {
    enum class Key { v, c, insert };
    Key key = Key::v;
    bool control = false;
    bool shift = false;
    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// How the window that takes the keys pastes and copies.
struct TargetChords {
    KeyChord paste;
    // None: the window has no copy chord; what is selected in it is the PRIMARY selection, which it sets as the
    // text is selected.
    std::optional<KeyChord> copy;
    // The paste chord inserts the PRIMARY selection, so whatever is pasted must be offered there as well.
    bool pasteReadsPrimary = false;
    friend bool operator==(const TargetChords&, const TargetChords&) = default;
};

// The chords of a window by its WM_CLASS (instance and class, each NUL-terminated). Applications take Ctrl+V and
// Ctrl+C. Terminals leave those to the program they run (Ctrl+C interrupts it) and take Ctrl+Shift+V and
// Ctrl+Shift+C; xterm and rxvt bind neither and paste PRIMARY with Shift+Insert.
[[nodiscard]] TargetChords chordsForWmClass(const QByteArray& wmClass);

} // namespace tesra::platform::linux_host
