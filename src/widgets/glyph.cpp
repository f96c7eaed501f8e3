#include "widgets/glyph.h"

#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tesra::widgets {

namespace {

QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath p;
    bool first = true;
    for (const auto& pt : points) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    return p;
}

QPainterPath circle(QPointF c, qreal r) {
    QPainterPath p;
    p.addEllipse(c, r, r);
    return p;
}

QPainterPath roundedRect(QRectF r, qreal radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// Strokes on a 24 x 24 grid with a 2-unit pen, the way the Lucide set is drawn.
QHash<Glyph, QPainterPath> buildShapes() {
    QHash<Glyph, QPainterPath> s;
    s[Glyphs::back] = polyline({{15, 18}, {9, 12}, {15, 6}});
    s[Glyphs::chevronRight] = polyline({{9, 18}, {15, 12}, {9, 6}});
    s[Glyphs::check] = polyline({{20, 6}, {9, 17}, {4, 12}});
    {
        auto p = circle({12, 12}, 10);
        p.addPath(polyline({{9, 12}, {11, 14}, {15, 10}}));
        s[Glyphs::circleCheck] = p;
    }
    {
        auto p = polyline({{18, 6}, {6, 18}});
        p.addPath(polyline({{6, 6}, {18, 18}}));
        s[Glyphs::close] = p;
    }
    {
        QPainterPath p;
        p.moveTo(10.3, 3.9);
        p.lineTo(1.8, 18);
        p.cubicTo(1.1, 19.3, 2.0, 21, 3.5, 21);
        p.lineTo(20.5, 21);
        p.cubicTo(22.0, 21, 22.9, 19.3, 22.2, 18);
        p.lineTo(13.7, 3.9);
        p.cubicTo(12.9, 2.6, 11.1, 2.6, 10.3, 3.9);
        p.closeSubpath();
        p.addPath(polyline({{12, 9}, {12, 13}}));
        p.addPath(polyline({{12, 17}, {12.01, 17}}));
        s[Glyphs::warning] = p;
    }
    {
        auto p = circle({12, 12}, 10);
        p.addPath(polyline({{12, 16}, {12, 12}}));
        p.addPath(polyline({{12, 8}, {12.01, 8}}));
        s[Glyphs::info] = p;
    }
    {
        auto p = polyline({{6, 3}, {18, 3}, {22, 9}, {12, 22}, {2, 9}, {6, 3}});
        p.addPath(polyline({{2, 9}, {22, 9}}));
        p.addPath(polyline({{11, 3}, {8, 9}, {12, 22}, {16, 9}, {13, 3}}));
        s[Glyphs::gem] = p;
    }
    {
        auto p = polyline({{3, 6}, {21, 6}});
        p.addPath(polyline({{19, 6}, {19, 20}, {17, 22}, {7, 22}, {5, 20}, {5, 6}}));
        p.addPath(polyline({{8, 6}, {8, 4}, {10, 2}, {14, 2}, {16, 4}, {16, 6}}));
        s[Glyphs::trash] = p;
    }
    {
        QPainterPath p;
        p.moveTo(2, 12);
        p.cubicTo(5, 5.5, 19, 5.5, 22, 12);
        p.cubicTo(19, 18.5, 5, 18.5, 2, 12);
        p.addPath(circle({12, 12}, 3));
        s[Glyphs::eye] = p;
    }
    {
        auto p = roundedRect({5, 2, 14, 20}, 2);
        p.addPath(polyline({{12, 18}, {12.01, 18}}));
        s[Glyphs::phone] = p;
    }
    {
        auto p = roundedRect({3, 3, 18, 18}, 2);
        p.addPath(circle({9, 9}, 2));
        p.addPath(polyline({{21, 15}, {16, 10}, {5, 21}}));
        s[Glyphs::image] = p;
    }
    {
        auto p = roundedRect({3, 11, 18, 11}, 2);
        QPainterPath shackle;
        shackle.moveTo(7, 11);
        shackle.lineTo(7, 7);
        shackle.arcTo(QRectF(7, 2, 10, 10), 180, -180);
        shackle.lineTo(17, 11);
        p.addPath(shackle);
        s[Glyphs::lock] = p;
    }
    {
        auto p = polyline({{12, 2}, {22, 7}, {12, 12}, {2, 7}, {12, 2}});
        p.addPath(polyline({{2, 12}, {12, 17}, {22, 12}}));
        p.addPath(polyline({{2, 17}, {12, 22}, {22, 17}}));
        s[Glyphs::layers] = p;
    }
    {
        auto p = polyline({{14, 2}, {6, 2}, {4, 4}, {4, 20}, {6, 22}, {18, 22}, {20, 20}, {20, 8}, {14, 2}});
        p.addPath(polyline({{14, 2}, {14, 8}, {20, 8}}));
        s[Glyphs::file] = p;
    }
    {
        QPainterPath p;
        p.moveTo(21.4, 11.1);
        p.lineTo(12.2, 20.3);
        p.cubicTo(9.9, 22.6, 6.1, 22.6, 3.8, 20.3);
        p.cubicTo(1.5, 18, 1.5, 14.2, 3.8, 11.9);
        p.lineTo(12.4, 3.3);
        p.cubicTo(14, 1.7, 16.6, 1.7, 18.1, 3.3);
        p.cubicTo(19.7, 4.9, 19.7, 7.5, 18.1, 9);
        p.lineTo(9.4, 17.6);
        p.cubicTo(8.6, 18.4, 7.3, 18.4, 6.6, 17.6);
        p.cubicTo(5.8, 16.8, 5.8, 15.5, 6.6, 14.8);
        p.lineTo(15.1, 6.3);
        s[Glyphs::paperclip] = p;
    }
    {
        auto p = roundedRect({3, 3, 18, 18}, 2);
        p.addPath(polyline({{9, 12}, {11, 14}, {15, 10}}));
        s[Glyphs::tickedBox] = p;
    }
    return s;
}

const QHash<Glyph, QPainterPath>& shapes() {
    static const QHash<Glyph, QPainterPath> table = buildShapes();
    return table;
}

bool lucideFontInstalled() {
    static const bool installed = QFontDatabase::families().contains(QStringLiteral("lucide"), Qt::CaseInsensitive);
    return installed;
}

} // namespace

bool hasDrawnGlyph(Glyph glyph) { return shapes().contains(glyph); }

void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, qreal size, const QColor& color) {
    const QRectF square(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (lucideFontInstalled()) {
        QFont font(QStringLiteral("lucide"));
        font.setPixelSize(qMax(1, qRound(size)));
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(square, Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
        painter.restore();
        return;
    }
    painter.translate(square.topLeft());
    painter.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const auto& table = shapes();
    if (auto it = table.constFind(glyph); it != table.constEnd())
        painter.drawPath(*it);
    else
        painter.drawEllipse(QPointF(12, 12), 6, 6);
    painter.restore();
}

} // namespace tesra::widgets
