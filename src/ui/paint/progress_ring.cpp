/*
 * Draws the ring as one arc and leaves the painter's state as it was.
 */
#include "ui/paint/progress_ring.h"

#include <QPainter>

namespace tesra::ui {

void paintProgressRing(QPainter& p, const QRectF& box, qreal stroke, const QColor& color,
                       std::optional<double> fraction, qreal spinDegrees) {
    // A pen is centred on its path, so half the stroke is taken off each side: a box of 20 with
    // stroke 2 gives a ring of 18.
    const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::FlatCap));
    // Qt angles are sixteenths of a degree, counter-clockwise from three o'clock.
    if (fraction)
        p.drawArc(ring, 90 * 16, -int(std::clamp(*fraction, 0.0, 1.0) * 360 * 16));
    else
        p.drawArc(ring, int((90 - spinDegrees) * 16), -100 * 16);
    p.restore();
}

} // namespace tesra::ui
