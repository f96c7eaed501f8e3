#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tesra::theme {

// The colour-scheme preference, stored by name; light when nothing is stored.
enum class Appearance { system, dark, light };

[[nodiscard]] QString appearanceName(Appearance appearance);
[[nodiscard]] std::optional<Appearance> appearanceFromName(QStringView name);

} // namespace tesra::theme
