#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>

class QPainter;

namespace tesra::ui {

// A font with its metrics, made once and measured often (rows measure their texts on every bind).
struct MeasuredFont {
    QFont font;
    QFontMetricsF metrics;

    explicit MeasuredFont(const QFont& f) : font(f), metrics(f) {}
    [[nodiscard]] qreal width(const QString& text) const { return metrics.horizontalAdvance(text); }
    [[nodiscard]] qreal height() const { return metrics.height(); }
};

// Draws one line of text left-aligned in `box`, centred vertically, cut with an ellipsis when it is wider.
void drawTextLine(QPainter& painter, const QRectF& box, const QString& text, const MeasuredFont& font,
                  const QColor& color);

} // namespace tesra::ui
