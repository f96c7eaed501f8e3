#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

namespace tesra::ui {

// A thin progress ring in `box`: the arc of `fraction` from the top, clockwise, or, without a fraction, a short
// arc turned by `spinDegrees` (the caller advances it while the ring is shown).
void paintProgressRing(QPainter& painter, const QRectF& box, qreal stroke, const QColor& color,
                       std::optional<double> fraction, qreal spinDegrees);

} // namespace tesra::ui
