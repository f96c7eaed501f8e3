/*
 * Measures, wraps or elides a text and paints it line by line. The style function is asked afresh
 * for each measurement and paint, so a changed colour set takes effect without any setter being
 * called. Size queries and painting share linesFor(), which keeps the last result in m_lines under
 * its width and font. Text and overflow mode are not part of that key, so their setters must clear
 * the cache themselves.
 */
#include "widgets/text_label.h"

#include "theme/tesra_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <stdexcept>

namespace tesra::widgets {

using theme::TesraTheme;

TextLabel::StyleFn TextLabel::requireStyle(StyleFn style) {
    // Every size hint and paint calls the style, so a text without one would end the program at its first
    // layout, far from the code that built it; refusing it here names the builder.
    if (!style) throw std::invalid_argument("a text needs a style");
    return style;
}

TextLabel::TextLabel(QString text, StyleFn style, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_style(requireStyle(std::move(style))) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TextLabel::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    m_lines.valid = false;
    updateGeometry();
    update();
}

// Two std::function objects cannot be compared, so there is no early return for an unchanged style
// as there is in setText().
void TextLabel::setStyle(StyleFn style) {
    m_style = requireStyle(std::move(style));
    m_lines.valid = false;
    updateGeometry();
    update();
}

void TextLabel::setOverflow(Overflow overflow) {
    m_overflow = overflow;
    m_lines.valid = false;
    // Ignored lets a layout make an eliding label narrower than its size hint; otherwise the full
    // text width would keep its claim on the row.
    setSizePolicy(overflow == Overflow::elide ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    update();
}

// Alignment moves the finished lines without changing them, so the cache and the geometry stay
// valid.
void TextLabel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

theme::TextStyle TextLabel::currentStyle() const { return m_style(TesraTheme::lookup(this)); }

qreal TextLabel::naturalWidth() const {
    const QFontMetricsF fm(currentStyle().font());
    qreal widest = 0;
    for (const auto& line : m_text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    // Rounded up, because a label cut down to whole pixels could be a fraction too narrow and wrap
    // its last word.
    return std::ceil(widest);
}

QStringList TextLabel::linesFor(qreal width) const {
    const QFont font = currentStyle().font();
    // The font is compared too, since the style can yield another one after a theme change without
    // setStyle() being called.
    if (m_lines.valid && m_lines.width == width && m_lines.font == font) return m_lines.lines;
    m_lines = {.valid = true, .width = width, .font = font, .lines = shapeLines(width, font)};
    return m_lines.lines;
}

QStringList TextLabel::shapeLines(qreal width, const QFont& font) const {
    if (m_overflow == Overflow::elide) {
        const QFontMetricsF fm(font);
        // An eliding label has one line only, so line breaks become spaces before the text is cut.
        return {fm.elidedText(QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, width)};
    }
    QStringList lines;
    for (const auto& paragraph : m_text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // A layout may ask about a width of zero; one pixel is the least that is used for
            // shaping.
            line.setLineWidth(std::max<qreal>(width, 1));
            // Trimming drops the space at which a line was broken, which would otherwise shift
            // centred and right-aligned lines.
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
            any = true;
        }
        layout.endLayout();
        // A paragraph that yields no line still takes up one, so blank lines in the text keep
        // their height.
        if (!any) lines << QString();
    }
    return lines;
}

bool TextLabel::isElided() const { return m_overflow == Overflow::elide && linesFor(width()).value(0) != m_text; }

// Counts only the line breaks in the text, not wrapped lines; the height for a narrower width
// comes from heightForWidth().
QSize TextLabel::sizeHint() const {
    const auto lines = m_text.count(QLatin1Char('\n')) + 1;
    const int h = int(std::ceil(currentStyle().lineHeight() * (m_overflow == Overflow::elide ? 1 : lines)));
    return {int(naturalWidth()), h};
}

QSize TextLabel::minimumSizeHint() const {
    const int h = int(std::ceil(currentStyle().lineHeight()));
    // A wrapping label may shrink to 40 pixels, or to its own width if that is less: a 200 pixel
    // text reports 40, a 25 pixel one 25.
    return {m_overflow == Overflow::elide ? 0 : std::min(int(naturalWidth()), 40), h};
}

bool TextLabel::hasHeightForWidth() const { return m_overflow == Overflow::wrap; }

int TextLabel::heightForWidth(int width) const {
    if (m_overflow == Overflow::elide) return sizeHint().height();
    return int(std::ceil(currentStyle().lineHeight() * linesFor(width).size()));
}

void TextLabel::paintEvent(QPaintEvent*) {
    const auto style = currentStyle();
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(style.font());
    p.setPen(style.colorOr(palette().color(QPalette::WindowText)));
    const QFontMetricsF fm(style.font());
    const qreal lineHeight = style.lineHeight();
    const auto lines = linesFor(width());
    const qreal total = lineHeight * lines.size();
    // Stays 0 for top alignment. It turns negative when centred lines are taller than the widget,
    // so the overflow is split between both ends.
    qreal top = 0;
    if (m_alignment & Qt::AlignVCenter)
        top = (height() - total) / 2;
    else if (m_alignment & Qt::AlignBottom)
        top = height() - total;
    for (const auto& line : lines) {
        // Extra line height is shared evenly above and below the glyphs.
        const qreal baseline = top + (lineHeight - fm.height()) / 2 + fm.ascent();
        qreal x = 0;
        const qreal w = fm.horizontalAdvance(line);
        if (m_alignment & Qt::AlignHCenter)
            x = (width() - w) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = width() - w;
        p.drawText(QPointF(x, baseline), line);
        top += lineHeight;
    }
}

} // namespace tesra::widgets
