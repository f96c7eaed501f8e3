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

class CastShadow;

// Gives `widget` a drop shadow from `preset` in the shape of a rounded rectangle of `radius` (a radius of half the
// height or more makes a pill). The shadow is painted on the nearest shadow surface above the widget, or its
// window, and follows the widget's theme; see CastShadow. The returned object belongs to `widget`.
CastShadow* attachShadow(QWidget* widget, ShadowPreset preset, qreal radius);

// Marks `surface` as a widget that paints a background other widgets sit on (a card, a modal box, the window under
// the toasts): shadows of the widgets inside it are painted on it, above its background. Widgets that fill their
// background through Qt (auto-filled or opaque) count without a mark.
void markShadowSurface(QWidget* surface);
[[nodiscard]] bool isShadowSurface(const QWidget* widget);

} // namespace tesra::theme
