#include "ui/paint/text_paint.h"

#include <QPainter>

namespace tesra::ui {

void drawTextLine(QPainter& p, const QRectF& box, const QString& text, const MeasuredFont& font, const QColor& color) {
    const QString shown =
        font.width(text) <= box.width() ? text : font.metrics.elidedText(text, Qt::ElideRight, box.width());
    p.setFont(font.font);
    p.setPen(color);
    const qreal baseline = box.top() + (box.height() - font.height()) / 2 + font.metrics.ascent();
    p.drawText(QPointF(box.left(), baseline), shown);
}

} // namespace tesra::ui
