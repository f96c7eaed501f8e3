/*
 * Builds and paints rounded boxes and measures the box around one line of text.
 */
#include "widgets/rounded_box.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tesra::widgets {

QPainterPath roundedBox(const QRectF& rect, qreal radius) {
    QPainterPath box;
    // A 100 x 50 rectangle at the origin becomes 0.5 to 99.5 by 0.5 to 49.5.
    box.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return box;
}

void paintRoundedBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                     std::optional<QColor> edge) {
    // Keeps the antialiasing hint from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath box = roundedBox(rect, radius);
    painter.fillPath(box, fill);
    if (edge) painter.strokePath(box, QPen(*edge, 1));
    painter.restore();
}

QSize paddedTextSize(const QFont& font, const QString& text, qreal padX, qreal padY) {
    const QFontMetricsF fm(font);
    // Rounded once, after the padding: 40.2 + 2 * 6 = 52.2 gives 53.
    return {int(std::ceil(fm.horizontalAdvance(text) + 2 * padX)), int(std::ceil(fm.height() + 2 * padY))};
}

} // namespace tesra::widgets
