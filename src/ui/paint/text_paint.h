#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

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

// One line of text shaped once, when a view is bound, and drawn as it is on every paint: QPainter::drawText
// shapes its text again on each call, which is most of what painting a list of rows costs.
class TextRun {
public:
    TextRun() = default;
    // `text` in `font`, cut with an ellipsis when it is wider than `maxWidth`.
    TextRun(const QString& text, const MeasuredFont& font, qreal maxWidth = std::numeric_limits<qreal>::max());

    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] qreal width() const { return m_width; }
    // Left-aligned in `box`, centred vertically.
    void draw(QPainter& painter, const QRectF& box, const QColor& color) const;

private:
    QString m_text;
    QStaticText m_static;
    QFont m_font;
    qreal m_width = 0;
    qreal m_height = 0;
};

// Text wrapped at word boundaries (or anywhere inside a word too long for a line) into at most `maxLines` lines of
// `width`, `lineHeight` apart; line breaks in the text are kept, and when text is left over the last line ends
// early with an ellipsis. Shaped once (only as much text as the lines can hold); painting draws the shaped lines.
class WrappedText {
public:
    WrappedText() = default;
    WrappedText(const QString& text, const MeasuredFont& font, qreal width, int maxLines, qreal lineHeight);

    [[nodiscard]] const QStringList& lines() const { return m_lines; }
    [[nodiscard]] qreal height() const { return qreal(m_lines.size()) * m_lineHeight; }
    void draw(QPainter& painter, const QPointF& topLeft, const QColor& color) const;

private:
    std::shared_ptr<QTextLayout> m_layout; // shared, so a view's laid-out state stays copyable
    std::optional<TextRun> m_ellipsis;     // after the last line, when text is left over
    qreal m_ellipsisX = 0;
    QStringList m_lines;
    qreal m_width = 0;
    qreal m_lineHeight = 0;
};

} // namespace tesra::ui
