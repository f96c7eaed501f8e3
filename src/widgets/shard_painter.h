#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QPainterPath>
#include <QSizeF>
#include <QTransform>

#include <optional>

class QPainter;

namespace tesra::widgets {

// The faceted gem outline of the brand, in its 148 x 150 design box, and the one painter of every mark.
namespace shard {

constexpr qreal kDesignWidth = 148;
constexpr qreal kDesignHeight = 150;

[[nodiscard]] const QPainterPath& path();
// Gold, left to right across the design-box rectangle (30, 20)-(130, 140), clamped outside it.
[[nodiscard]] QLinearGradient goldGradient();
// Scales the design box into a canvas of `canvas` size, centred, keeping its proportions.
[[nodiscard]] QTransform transformFor(const QSizeF& canvas);
// Outline width in design units at scale `s`: 9 screen pixels while that stays between 6 and 14 units.
[[nodiscard]] qreal outlineWidth(qreal s);
// Fills (or outlines) the gem in `color`, or in the gold gradient when no colour is given.
void paint(QPainter& painter, const QSizeF& canvas, std::optional<QColor> color, bool filled);

} // namespace shard
} // namespace tesra::widgets
