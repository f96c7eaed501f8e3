#pragma once

#include <QSize>
#include <QString>

#include <array>
#include <optional>

namespace tesra::platform {

// The picker's size preference, stored by name.
enum class PopupSize { mini, small, standard };

inline constexpr PopupSize kDefaultPopupSize = PopupSize::small;
inline constexpr std::array kPopupSizes = {PopupSize::mini, PopupSize::small, PopupSize::standard};

// The stored name: "mini", "small", "standard".
[[nodiscard]] QString name(PopupSize size);
// The settings window's caption: "Mini", "Small", "Standard".
[[nodiscard]] QString caption(PopupSize size);
// The window's size in logical pixels.
[[nodiscard]] QSize windowSize(PopupSize size);
// The value stored under `name` (exact, case-sensitive); the default for anything else or nothing.
[[nodiscard]] PopupSize popupSizeByName(const std::optional<QString>& name);
// "PopupSize.small", for diagnostics.
[[nodiscard]] QString toString(PopupSize size);

} // namespace tesra::platform
