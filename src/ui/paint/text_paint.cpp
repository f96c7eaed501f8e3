/*
 * Fits text to a given width and draws it, either directly or from a shape prepared earlier.
 * drawTextLine measures and shapes on each call, while TextRun and WrappedText do that work in
 * their constructors and keep the result for draw. Neither of the two takes a new text or width
 * later, so a change means building a new object. WrappedText uses a TextRun for its closing
 * ellipsis.
 */
#include "ui/paint/text_paint.h"

#include <QPainter>
#include <QTextLayout>

namespace tesra::ui {

void drawTextLine(QPainter& p, const QRectF& box, const QString& text, const MeasuredFont& font, const QColor& color) {
    const QString shown =
        font.width(text) <= box.width() ? text : font.metrics.elidedText(text, Qt::ElideRight, box.width());
    p.setFont(font.font);
    p.setPen(color);
    // drawText takes a baseline, not a top edge, so the ascent is added to the top of the centred
    // line.
    const qreal baseline = box.top() + (box.height() - font.height()) / 2 + font.metrics.ascent();
    p.drawText(QPointF(box.left(), baseline), shown);
}

TextRun::TextRun(const QString& text, const MeasuredFont& font, qreal maxWidth)
    : m_text(text), m_font(font.font), m_height(font.height()) {
    m_static.setTextFormat(Qt::PlainText);
    m_static.setText(m_text);
    m_static.prepare(QTransform(), m_font);
    m_width = m_static.size().width();
    // Shapes the whole text first and again only when it is too wide, so text() returns the cut
    // string in that case.
    if (m_width > maxWidth) {
        m_text = font.metrics.elidedText(text, Qt::ElideRight, maxWidth);
        m_static.setText(m_text);
        m_static.prepare(QTransform(), m_font);
        m_width = m_static.size().width();
    }
}

void TextRun::draw(QPainter& p, const QRectF& box, const QColor& color) const {
    if (m_text.isEmpty()) return;
    p.setFont(m_font);
    p.setPen(color);
    // drawStaticText takes the top left corner, so no ascent is added here.
    p.drawStaticText(QPointF(box.left(), box.top() + (box.height() - m_height) / 2), m_static);
}

WrappedText::WrappedText(const QString& text, const MeasuredFont& font, qreal width, int maxLines, qreal lineHeight)
    : m_width(width), m_lineHeight(lineHeight) {
    // Leaves the layout null and the lines empty, so height() is 0 and draw() paints nothing.
    if (text.isEmpty() || maxLines <= 0) return;
    // The lines never hold much more than their width in average characters, so a long note is not shaped whole
    // for the two lines its title shows; the margin covers runs of narrow letters.
    const qsizetype most = maxLines * (qsizetype(2 * width / std::max<qreal>(1, font.metrics.averageCharWidth())) + 4);
    // With a width of 200, an average character of 8 and two lines, most is 2 * (50 + 4) = 108,
    // and 109 characters are kept.
    QString prepared = text.left(most + 1);
    // Pairs are folded first so that each gives one break. QTextLayout breaks at a line separator,
    // not at a plain newline.
    prepared.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    prepared.replace(u'\n', QChar::LineSeparator);
    const bool clipped = prepared.size() < text.size();
    const qreal ellipsis = font.width(QStringLiteral("\u2026"));
    m_layout = std::make_shared<QTextLayout>(prepared, font.font);
    // Without the cache the layout drops its glyphs at endLayout() and shapes the text again on every draw.
    m_layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        const int index = int(m_lines.size());
        const bool last = index == maxLines - 1;
        line.setLineWidth(std::max<qreal>(1, width));
        bool more = line.textStart() + line.textLength() < prepared.size() || clipped;
        // Setting the width a second time breaks the same line earlier. The position is set
        // afterwards because it depends on the line's final height.
        if (last && more) {
            // Room for the ellipsis after the last line.
            line.setLineWidth(std::max<qreal>(1, width - ellipsis));
            m_ellipsis = TextRun(QStringLiteral("\u2026"), font);
            m_ellipsisX = line.naturalTextWidth();
        }
        // Centres the line in its slot: at index 1, a 16 px line with a line height of 20 starts
        // at 22.
        line.setPosition(QPointF(0, index * lineHeight + (lineHeight - line.height()) / 2));
        QString piece = prepared.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        m_lines.append(piece.trimmed() + (m_ellipsis ? QStringLiteral("\u2026") : QString()));
        if (last) break;
    }
    m_layout->endLayout();
}

void WrappedText::draw(QPainter& p, const QPointF& topLeft, const QColor& color) const {
    if (!m_layout) return;
    p.setPen(color);
    for (int i = 0; i < m_lines.size(); ++i)
        m_layout->lineAt(i).draw(&p, topLeft);
    // The box is the last line's slot, from the end of its text to the right edge, so the ellipsis
    // is centred in the same slot as the line.
    if (m_ellipsis)
        m_ellipsis->draw(p,
                         QRectF(topLeft.x() + m_ellipsisX, topLeft.y() + (m_lines.size() - 1) * m_lineHeight,
                                m_width - m_ellipsisX, m_lineHeight),
                         color);
}

} // namespace tesra::ui
