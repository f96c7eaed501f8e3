/*
 * Wraps a text to a width and paints no more than m_maxLines lines of it. heightForWidth and
 * paintEvent both take their lines from linesFor, so the height asked for matches what is drawn at
 * the same width. No lines are kept between calls: each call looks up the style and wraps again.
 */
#include "ui/dialogs/shared/clamped_text.h"

#include "theme/tesra_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace tesra::ui::dialogs {

ClampedText::ClampedText(QString text, widgets::TextLabel::StyleFn style, int maxLines, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_style(widgets::TextLabel::requireStyle(std::move(style))),
      m_maxLines(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    updateGeometry();
    update();
}

QStringList ClampedText::linesFor(int width) const {
    const theme::TextStyle style = m_style(theme::TesraTheme::lookup(this));
    const QFont font = style.font();
    QStringList lines;
    // Paragraph by paragraph, so line breaks in the text are kept.
    const QStringList paragraphs = m_text.split(u'\n');
    // Collects up to one line more than allowed, as the sign that text was cut: with m_maxLines 3,
    // a fourth line triggers the ellipsis below, while exactly three stay as they are.
    for (qsizetype i = 0; i < paragraphs.size() && lines.size() <= m_maxLines; ++i) {
        QTextLayout layout(paragraphs[i], font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The line has no length until it is given a width, so this must come before
            // textLength().
            line.setLineWidth(std::max(1, width));
            lines.append(paragraphs[i].mid(line.textStart(), line.textLength()));
            any = true;
            if (lines.size() > m_maxLines) break;
        }
        layout.endLayout();
        if (!any) lines.append(QString());
    }
    if (lines.size() > m_maxLines) {
        // m_maxLines must be at least 1 here, as last() needs a line to work on.
        lines = lines.first(m_maxLines);
        const QFontMetricsF fm(font);
        // Whatever follows the last shown line is cut; the ellipsis says so.
        const QString last = lines.last().trimmed() + u'\u2026';
        lines.last() = fm.horizontalAdvance(last) <= width ? last : fm.elidedText(last, Qt::ElideRight, width);
    }
    return lines;
}

int ClampedText::heightForWidth(int width) const {
    const theme::TextStyle style = m_style(theme::TesraTheme::lookup(this));
    // Rounded up so that no fraction is clipped: 3 lines of 19.5 make 58.5, so 59.
    return int(std::ceil(linesFor(width).size() * style.lineHeight()));
}

QSize ClampedText::sizeHint() const { return {200, heightForWidth(width() > 0 ? width() : 360)}; }

void ClampedText::paintEvent(QPaintEvent*) {
    const theme::TextStyle style = m_style(theme::TesraTheme::lookup(this));
    QPainter p(this);
    p.setFont(style.font());
    p.setPen(style.colorOr(palette().color(QPalette::WindowText)));
    const QFontMetricsF fm(style.font());
    const qreal lineHeight = style.lineHeight();
    // drawText takes the baseline, so the font is first centred in its line: line height 20, font
    // height 16 and ascent 12 put it at 2 + 12 = 14.
    qreal y = (lineHeight - fm.height()) / 2 + fm.ascent();
    for (const QString& line : linesFor(width())) {
        p.drawText(QPointF(0, y), line);
        y += lineHeight;
    }
}

} // namespace tesra::ui::dialogs
