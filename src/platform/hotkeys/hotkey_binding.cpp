/*
 * Carries a shortcut between its forms: a Qt key event becomes a KeyPress, that becomes a
 * HotkeyBinding, and the binding is stored as JSON, shown as key caps or turned into a system
 * registration. The physical key, held as a HID usage, identifies the chord; the label is only for
 * people to read. Input that cannot make a binding gives an empty optional instead of a partly
 * filled one.
 */
#include "platform/hotkeys/hotkey_binding.h"

#include "platform/hotkeys/key_usage.h"
#include "platform/hotkeys/shortcut_label.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>
#include <array>
#include <cmath>

namespace tesra::platform {
namespace {

// Left/Right Control, Shift, Option, Command, and Fn as Qt reports it: a modifier alone is never a hotkey.
constexpr std::array<qint64, 9> kNeverBound = {458976, 458980, 458977, 458981,  458978,
                                               458982, 458979, 458983, kFnUsage};

// 2^63: the first double past the 64-bit range. Every double below it and at or above -2^63 converts exactly.
constexpr double kInt64Limit = 9223372036854775808.0;

std::optional<qint64> integerUsage(const json::Value& usage) {
    if (usage.isInt()) return usage.toInt();
    if (!usage.isDouble()) return std::nullopt;
    const double whole = std::trunc(usage.toDouble());
    // The range is checked before the cast because converting a double that does not fit is
    // undefined behaviour. 25.9 becomes 25, while 1e19 and NaN are refused.
    if (!std::isfinite(whole) || whole >= kInt64Limit || whole < -kInt64Limit) return std::nullopt;
    return qint64(whole);
}

// The type is tested first, so a stored 1 or "true" counts as not held.
bool isTrue(const json::Value& value) { return value.isBool() && value.toBool(); }

} // namespace

json::Object HotkeyBinding::toJson() const {
    // The names must match those fromJson reads, or stored shortcuts will not load again.
    return json::Object{{QStringLiteral("ctrl"), ctrl},   {QStringLiteral("shift"), shift},
                        {QStringLiteral("alt"), alt},     {QStringLiteral("win"), win},
                        {QStringLiteral("usage"), usage}, {QStringLiteral("label"), label}};
}

std::optional<HotkeyBinding> HotkeyBinding::fromJson(const json::Value& value) {
    if (!value.isObject()) return std::nullopt;
    const json::Object& object = value.toObject();
    const json::Value label = object.value(QStringLiteral("label"));
    if (!label.isString()) return std::nullopt;
    const std::optional<qint64> usage = integerUsage(object.value(QStringLiteral("usage")));
    if (!usage) return std::nullopt;
    return HotkeyBinding{.ctrl = isTrue(object.value(QStringLiteral("ctrl"))),
                         .shift = isTrue(object.value(QStringLiteral("shift"))),
                         .alt = isTrue(object.value(QStringLiteral("alt"))),
                         .win = isTrue(object.value(QStringLiteral("win"))),
                         .usage = *usage,
                         .label = label.toString()};
}

QStringList HotkeyBinding::chipsOn(HostOs os) const {
    QStringList chips;
    for (HotkeyModifier modifier : modifiers())
        chips.append(modifierCaption(modifier, os));
    chips.append(label);
    return chips;
}

QString HotkeyBinding::display(HostOs os) const { return chipsOn(os).join(QStringLiteral(" + ")); }

bool HotkeyBinding::sameChordAs(const HotkeyBinding& other) const {
    // Unlike operator==, which compares the label as well.
    return ctrl == other.ctrl && shift == other.shift && alt == other.alt && win == other.win && usage == other.usage;
}

// This order fixes both the key caps and the modifier list of the registration. It differs from
// the order of the fields: alt comes before shift.
QList<HotkeyModifier> HotkeyBinding::modifiers() const {
    QList<HotkeyModifier> list;
    if (ctrl) list.append(HotkeyModifier::control);
    if (alt) list.append(HotkeyModifier::alt);
    if (shift) list.append(HotkeyModifier::shift);
    if (win) list.append(HotkeyModifier::meta);
    return list;
}

SystemHotKey HotkeyBinding::toHotKey() const {
    // Unregistering goes by identifier, so keep the object that was registered; calling this again
    // for the same binding gives one that matches nothing.
    return SystemHotKey{.usage = usage, .modifiers = modifiers(), .identifier = QUuid::createUuid()};
}

std::optional<HotkeyBinding> HotkeyBinding::fromKeyPress(const KeyPress& press) {
    // The usage is tested for presence before it is read.
    if (!press.usage || std::ranges::find(kNeverBound, *press.usage) != kNeverBound.end()) return std::nullopt;
    if (press.caption.isEmpty()) return std::nullopt;
    return HotkeyBinding{.ctrl = press.ctrl,
                         .shift = press.shift,
                         .alt = press.alt,
                         .win = press.win,
                         .usage = *press.usage,
                         .label = press.caption.toUpper()};
}

std::optional<HotkeyBinding> HotkeyBinding::fromEvent(const QKeyEvent& event, HostOs os) {
    return fromKeyPress(keyPressFromEvent(event, os));
}

KeyPress keyPressFromEvent(const QKeyEvent& event, HostOs os) {
    KeyPress press;
    if (os == HostOs::MacOs) {
        // There is no check for zero here, because code 0 is a real key in the macOS table.
        press.usage = hidUsageForMacKeyCode(int(event.nativeVirtualKey()));
    } else if (event.nativeScanCode() > 8) {
        // Scan code 55 becomes evdev 47, which the table maps to HID id 25. Codes up to 8 would
        // give zero or less, so the usage stays absent and no binding results.
        press.usage = hidUsageForEvdevCode(int(event.nativeScanCode()) - 8); // X11 key codes are evdev + 8
    }
    const int key = event.key();
    // PortableText is not translated, so the stored label does not depend on the user's language.
    if (key != 0 && key != Qt::Key_unknown) press.caption = QKeySequence(key).toString(QKeySequence::PortableText);
    const Qt::KeyboardModifiers held = event.modifiers();
    const bool control = held.testFlag(Qt::ControlModifier);
    const bool meta = held.testFlag(Qt::MetaModifier);
    // Holding Command on macOS arrives as ControlModifier and so sets win, not ctrl.
    press.ctrl = os == HostOs::MacOs ? meta : control;
    press.win = os == HostOs::MacOs ? control : meta;
    press.shift = held.testFlag(Qt::ShiftModifier);
    press.alt = held.testFlag(Qt::AltModifier);
    return press;
}

} // namespace tesra::platform
