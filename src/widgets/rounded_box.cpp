#include "widgets/rounded_box.h"

#include <QPainter>

namespace tesra::widgets {

QPainterPath roundedBox(const QRectF& rect, qreal radius) {
    QPainterPath box;
    box.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return box;
}

void paintRoundedBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                     std::optional<QColor> edge) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath box = roundedBox(rect, radius);
    painter.fillPath(box, fill);
    if (edge) painter.strokePath(box, QPen(*edge, 1));
    painter.restore();
}

} // namespace tesra::widgets
