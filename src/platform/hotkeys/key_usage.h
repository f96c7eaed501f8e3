#pragma once

#include <QtGlobal>

#include <optional>

namespace tesra::platform {

// Hotkeys are stored by USB HID usage (keyboard page 7 in the upper bits) so a binding names the same
// physical key on every desktop. Linux reports physical keys as evdev codes (X11 key codes are those plus 8).
inline constexpr qint64 kKeyboardUsagePage = 0x70000;

// The Fn key as key-down handling reports it; never part of a binding.
inline constexpr qint64 kFnUsage = 18;
inline constexpr int kMacFnKeyCode = 0x3F;

[[nodiscard]] std::optional<qint64> hidUsageForEvdevCode(int evdevCode);
// macOS reports physical keys as virtual key codes (QKeyEvent::nativeVirtualKey()).
[[nodiscard]] std::optional<qint64> hidUsageForMacKeyCode(int virtualKeyCode);
[[nodiscard]] std::optional<int> evdevCodeForHidUsage(qint64 usage);

} // namespace tesra::platform
