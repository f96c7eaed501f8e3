#pragma once

#include "platform/host_os.h"
#include "platform/hotkeys/system_hot_key.h"
#include "util/json/json_value.h"

#include <QString>
#include <QStringList>

#include <optional>

class QKeyEvent;

namespace tesra::platform {

// One key-down as the hotkey recorder sees it: the physical key (HID usage, absent when unknown), the
// caption of the logical key, and which modifiers are held.
struct KeyPress {
    std::optional<qint64> usage;
    QString caption;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool win = false;
};

// A global shortcut: the Control, Shift, Option and Command modifiers, the chord key's HID usage and its
// upper-case caption. Stored in the preferences as
// {"ctrl":…,"shift":…,"alt":…,"win":…,"usage":…,"label":…}.
struct HotkeyBinding {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool win = false;
    qint64 usage = 0;
    QString label;

    [[nodiscard]] json::Object toJson() const;
    // Absent unless the value is an object with a numeric "usage" and a text "label". A modifier is set only
    // by the boolean true. A fractional usage keeps its integer part; one outside the 64-bit range, or not
    // finite, is refused rather than wrapped into some other key.
    [[nodiscard]] static std::optional<HotkeyBinding> fromJson(const json::Value& value);

    // The held modifiers in the order control, option, shift, command, by their key-cap captions on `os`
    // ("Option" and "Cmd" on macOS, "Alt" and "Super" on Linux), then the label: one key cap each.
    [[nodiscard]] QStringList chipsOn(HostOs os = kHostOs) const;
    // The chips joined by " + ": "Ctrl + Shift + V".
    [[nodiscard]] QString display(HostOs os = kHostOs) const;
    // Same modifiers and key; the caption does not matter.
    [[nodiscard]] bool sameChordAs(const HotkeyBinding& other) const;
    [[nodiscard]] QList<HotkeyModifier> modifiers() const;
    // A registration for the hotkey facility, with a new identifier at every call.
    [[nodiscard]] SystemHotKey toHotKey() const;

    // The binding a key-down records, or absent for a modifier or Fn key alone, an unknown physical key or a
    // key without caption. A key without modifiers still makes a binding; the recorder refuses it itself.
    [[nodiscard]] static std::optional<HotkeyBinding> fromKeyPress(const KeyPress& press);
    [[nodiscard]] static std::optional<HotkeyBinding> fromEvent(const QKeyEvent& event, HostOs os = kHostOs);

    friend bool operator==(const HotkeyBinding&, const HotkeyBinding&) = default;
};

// The key-down of a Qt key event: the physical key from the native scan code, the caption of the logical key,
// and the held modifiers (on macOS Qt reports Command as Control, so they are swapped back).
[[nodiscard]] KeyPress keyPressFromEvent(const QKeyEvent& event, HostOs os = kHostOs);

} // namespace tesra::platform
