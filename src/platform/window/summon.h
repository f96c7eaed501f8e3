#pragma once

#include <QString>

namespace tesra::platform {

// Why the window is shown. Never stored.
enum class Summon { historyHotkey, miniHotkey, tray, launch, notification, deepLink, annotate };

// Only the mini hotkey opens the mini picker.
[[nodiscard]] constexpr bool miniForSummon(Summon summon) { return summon == Summon::miniHotkey; }

// "Summon.tray", for diagnostics.
[[nodiscard]] QString toString(Summon summon);

} // namespace tesra::platform
