#pragma once

#include "theme/tesra_colors.h"

#include <QPointF>

#include <functional>

class QWidget;

namespace tesra::theme {

// One drop shadow: colour, offset and blur radius. The presets never spread.
struct Shadow {
    QColor color;
    QPointF offset;
    qreal blur = 0;
};

using ShadowPreset = std::function<Shadow(const TesraColors&)>;

namespace Shadows {
[[nodiscard]] Shadow card(const TesraColors& c);
[[nodiscard]] Shadow window(const TesraColors& c);
[[nodiscard]] Shadow selected(const TesraColors& c);
} // namespace Shadows

// Gives `widget` a drop shadow from `preset` that follows its theme: the shadow is refreshed when the widget is
// polished and whenever its provider installs another colour set.
void attachShadow(QWidget* widget, ShadowPreset preset);

} // namespace tesra::theme
