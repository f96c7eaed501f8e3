#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <QStringList>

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

// Wraps `text` at word boundaries (or anywhere inside a word too long for a line) into at most `maxLines` lines of
// `width`; line breaks in the text are kept, and the last line is cut with an ellipsis when text is left over.
[[nodiscard]] QStringList wrapLines(const QString& text, const MeasuredFont& font, qreal width, int maxLines);

} // namespace tesra::ui
