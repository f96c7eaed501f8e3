/*
 * Paints a tappable row by hand: a tick box, a title over a subtitle and, if wanted, a glyph at
 * the right. The base class takes the tap handler, while setOn picks between two sets of colours
 * and glyphs for the next paint. sizeHint and paintEvent use the same fonts and gaps and must be
 * changed together.
 */
#include "ui/dialogs/shared/snippet_box.h"

#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "widgets/rounded_box.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tesra::ui::dialogs {

using theme::TesraTheme;

namespace {
constexpr qreal kPad = 14;
constexpr qreal kRadius = 14;
const QString& title() {
    static const QString text = QStringLiteral("Save as snippet");
    return text;
}
} // namespace

SnippetBox::SnippetBox(QString subtitle, bool trailingGlyph, std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent), m_subtitle(std::move(subtitle)), m_trailingGlyph(trailingGlyph) {
    setObjectName(QStringLiteral("snippetBox"));
    // The title is painted rather than held in a child label, so assistive tools learn it from
    // here.
    setAccessibleName(title());
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Changes the look only and does not call the tap handler, so that handler may call it.
void SnippetBox::setOn(bool on) {
    if (on == m_on) return;
    m_on = on;
    update();
}

QSize SnippetBox::sizeHint() const {
    const qreal lines = QFontMetricsF(TesraTheme::sans(13, {}, {}, 500).font()).height() + 2 +
                        QFontMetricsF(TesraTheme::sans(11).font()).height();
    // Font heights of 16 and 14 with the 2 px gap make 32, plus 12 above and below: 56.
    return {300, int(std::ceil(lines + 2 * 12))};
}

void SnippetBox::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    widgets::paintRoundedBox(p, rect(), kRadius, m_on ? c.chip : c.field, m_on ? c.selectedBorder : c.border);
    const qreal mid = height() / 2.0;
    widgets::paintGlyph(p, QRectF(kPad, mid - 8, 16, 16), m_on ? DialogGlyphs::tickedBox : DialogGlyphs::emptyBox, 16,
                        m_on ? c.accent : c.textSecondary);
    const qreal textLeft = kPad + 16 + 12;
    // At width 300 the text runs from 42 to 286, or to 259 when the 15 px glyph and its 12 px gap
    // are taken off.
    const qreal textRight = width() - kPad - (m_trailingGlyph ? 15 + 12 : 0);
    const QFont titleFont = TesraTheme::sans(13, {}, {}, 500).font();
    const QFont subFont = TesraTheme::sans(11).font();
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(subFont);
    // Centres the two lines as one block: at height 56 with a block of 32, top is 12.
    const qreal top = mid - (tm.height() + 2 + sm.height()) / 2;
    p.setFont(titleFont);
    p.setPen(c.text);
    p.drawText(QRectF(textLeft, top, textRight - textLeft, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, title());
    p.setFont(subFont);
    p.setPen(c.textSecondary);
    p.drawText(QRectF(textLeft, top + tm.height() + 2, textRight - textLeft, sm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, sm.elidedText(m_subtitle, Qt::ElideRight, textRight - textLeft));
    if (m_trailingGlyph) {
        widgets::paintGlyph(p, QRectF(width() - kPad - 15, mid - 7.5, 15, 15), DialogGlyphs::snippet, 15,
                            m_on ? c.accent : c.hint);
    }
    // Painted last, so that the focus ring lies over the fill and the edge.
    if (focusHighlight()) p.strokePath(widgets::roundedBox(rect(), kRadius), QPen(c.accent, 2));
}

} // namespace tesra::ui::dialogs
