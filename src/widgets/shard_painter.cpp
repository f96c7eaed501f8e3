/*
 * Draws the gem from one fixed path in design units, scaled and centred into whatever canvas the
 * caller gives. paint() sets the transform first, so the path, the gradient and the pen width are
 * all expressed in design units and scale together.
 */
#include "widgets/shard_painter.h"

#include <QPainter>

#include <algorithm>

namespace tesra::widgets::shard {

const QPainterPath& path() {
    static const QPainterPath shard = [] {
        QPainterPath p;
        p.moveTo(27.4388, 140.916);
        p.lineTo(132.709, 140.969);
        p.cubicTo(140.828, 140.973, 146.838, 133.421, 145.013, 125.51);
        p.lineTo(121.339, 22.9363);
        p.cubicTo(120.235, 18.1532, 116.458, 14.4442, 111.656, 13.4276);
        p.lineTo(80.9218, 6.92219);
        p.cubicTo(76.2452, 5.93228, 71.4106, 7.66958, 68.4338, 11.4098);
        p.lineTo(52.6439, 31.2487);
        p.lineTo(20.1246, 72.1069);
        p.lineTo(4.33476, 91.9458);
        p.cubicTo(1.35791, 95.686, 0.749738, 100.787, 2.76379, 105.122);
        p.lineTo(15.9997, 133.613);
        p.cubicTo(18.0679, 138.064, 22.53, 140.913, 27.4388, 140.916);
        p.closeSubpath();
        return p;
    }();
    return shard;
}

QLinearGradient goldGradient() {
    QLinearGradient g(QPointF(30, 80), QPointF(130, 80));
    g.setColorAt(0, QColor::fromRgba(0xFFFFE24A));
    g.setColorAt(0.5, QColor::fromRgba(0xFFFFCE06));
    g.setColorAt(1, QColor::fromRgba(0xFFF2A93B));
    g.setSpread(QGradient::PadSpread);
    return g;
}

// The smaller ratio decides. A 296 x 150 canvas gives ratios 2 and 1, so s is 1 and the spare 148
// pixels become 74 on each side. The offset is in canvas pixels because translate() comes before
// scale().
QTransform transformFor(const QSizeF& canvas) {
    const qreal s = std::min(canvas.width() / kDesignWidth, canvas.height() / kDesignHeight);
    QTransform t;
    t.translate((canvas.width() - kDesignWidth * s) / 2, (canvas.height() - kDesignHeight * s) / 2);
    t.scale(s, s);
    return t;
}

// Needs s above zero. At s = 1 the width is 9 units; at s = 0.5 the 18 is cut to 14, which is 7
// pixels on screen.
qreal outlineWidth(qreal s) { return std::clamp(9.0 / s, 6.0, 14.0); }

void paint(QPainter& painter, const QSizeF& canvas, std::optional<QColor> color, bool filled) {
    const qreal s = std::min(canvas.width() / kDesignWidth, canvas.height() / kDesignHeight);
    // An empty canvas would make outlineWidth() divide by zero.
    if (s <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Combines with the painter's current transform, so an offset set by the caller still holds.
    painter.setTransform(transformFor(canvas), true);
    const QBrush brush = color ? QBrush(*color) : QBrush(goldGradient());
    if (filled) {
        painter.fillPath(path(), brush);
    } else {
        QPen pen(brush, outlineWidth(s));
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(path(), pen);
    }
    painter.restore();
}

} // namespace tesra::widgets::shard
