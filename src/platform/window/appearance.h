#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tesra::platform {

// The colour scheme preference, stored by name.
enum class Appearance { system, dark, light };

inline constexpr Appearance kDefaultAppearance = Appearance::light;
inline constexpr std::array kAppearances = {Appearance::system, Appearance::dark, Appearance::light};

// The stored name: "system", "dark", "light".
[[nodiscard]] QString name(Appearance appearance);
// The value stored under `name` (exact, case-sensitive); the default for anything else or nothing.
[[nodiscard]] Appearance appearanceByName(const std::optional<QString>& name);
// "Appearance.light", for diagnostics.
[[nodiscard]] QString toString(Appearance appearance);

} // namespace tesra::platform
