#pragma once

#include <QtGlobal>

#include <optional>

namespace tesra::platform {

// Hotkeys are stored by USB HID usage (keyboard page 7 in the upper bits) so a binding names the same
// physical key on every desktop. Linux reports physical keys as evdev codes (X11 key codes are those plus 8).
inline constexpr qint64 kKeyboardUsagePage = 0x70000;

[[nodiscard]] std::optional<qint64> hidUsageForEvdevCode(int evdevCode);
[[nodiscard]] std::optional<int> evdevCodeForHidUsage(qint64 usage);

} // namespace tesra::platform
