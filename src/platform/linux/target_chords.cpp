/*
 * Chooses the key chords for a window from the raw bytes of its WM_CLASS. The names in the
 * property are cut apart, trimmed and lower-cased, then looked up in two tables of terminals,
 * first those that paste PRIMARY, then those that add Shift to the usual chords. A window found in
 * neither is treated as an ordinary application. No state is kept and no X call is made, so the
 * same bytes give the same chords.
 */
#include "platform/linux/target_chords.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>

namespace tesra::platform::linux_host {
namespace {

using Key = KeyChord::Key;

// Terminals whose paste reads PRIMARY: xterm (UXTerm's class, lxterm runs it) and the rxvt family. Their own
// clipboard chords, where a build has them, are not bound by default.
constexpr std::array<const char*, 6> kPrimaryTerminals{"xterm", "uxterm", "rxvt", "urxvt", "rxvt-unicode", "aterm"};

// Terminals that paste and copy the CLIPBOARD with Ctrl+Shift+V and Ctrl+Shift+C, by the instance or class names
// their windows carry on X11 (lower-cased).
constexpr std::array<const char*, 38> kShiftedTerminals{"gnome-terminal",
                                                        "gnome-terminal-server",
                                                        "org.gnome.terminal",
                                                        "kgx",
                                                        "org.gnome.console",
                                                        "ptyxis",
                                                        "org.gnome.ptyxis",
                                                        "konsole",
                                                        "org.kde.konsole",
                                                        "yakuake",
                                                        "xfce4-terminal",
                                                        "mate-terminal",
                                                        "lxterminal",
                                                        "qterminal",
                                                        "terminator",
                                                        "tilix",
                                                        "com.gexperts.tilix",
                                                        "alacritty",
                                                        "kitty",
                                                        "st",
                                                        "st-256color",
                                                        "wezterm",
                                                        "org.wezfurlong.wezterm",
                                                        "terminology",
                                                        "sakura",
                                                        "guake",
                                                        "tilda",
                                                        "cool-retro-term",
                                                        "deepin-terminal",
                                                        "foot",
                                                        "footclient",
                                                        "ghostty",
                                                        "com.mitchellh.ghostty",
                                                        "contour",
                                                        "blackbox",
                                                        "com.raggesilver.blackbox",
                                                        "roxterm",
                                                        "terminal"};

// Compares whole names with exact case, so "st" matches a window named "st" but not "st-256color",
// which needs an entry of its own. Table entries must be lower case, because the names passed in
// are.
bool anyNamed(const QList<QString>& names, const auto& table) {
    return std::any_of(table.begin(), table.end(),
                       [&](const char* known) { return names.contains(QLatin1String(known)); });
}

} // namespace

TargetChords chordsForWmClass(const QByteArray& wmClass) {
    QList<QString> names;
    // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty tail, and the tail is dropped
    // below. An empty property leaves no names at all, which falls through to the ordinary chords.
    for (const QByteArray& part : wmClass.split('\0')) {
        const QString name = QString::fromUtf8(part).trimmed().toLower();
        if (!name.isEmpty()) names.append(name);
    }
    // One matching name is enough, be it instance or class. This table is asked first, so a window
    // with one name here and the other in the shifted table pastes with Shift+Insert.
    if (anyNamed(names, kPrimaryTerminals))
        return {.paste = {.key = Key::insert, .shift = true}, .copy = std::nullopt, .pasteReadsPrimary = true};
    if (anyNamed(names, kShiftedTerminals)) {
        return {.paste = {.key = Key::v, .control = true, .shift = true},
                .copy = KeyChord{.key = Key::c, .control = true, .shift = true}};
    }
    // A terminal listed in neither table also ends here and is sent plain Ctrl+V and Ctrl+C, so a
    // new terminal has to be added to the table that fits it.
    return {.paste = {.key = Key::v, .control = true}, .copy = KeyChord{.key = Key::c, .control = true}};
}

} // namespace tesra::platform::linux_host
