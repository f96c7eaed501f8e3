/*
 * Paints the load-more entry by hand, with no child widgets: a rounded box, a glyph, a label and
 * the count, centred as one group. The counts are stored when set and turned into text during the
 * next paint.
 */
#include "ui/popup/list/load_more_row.h"

#include "theme/tesra_theme.h"
#include "ui/popup/popup_glyphs.h"
#include "widgets/rounded_box.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tesra::ui {

using theme::TesraTheme;

namespace {
constexpr qreal kIcon = 13;
constexpr qreal kGap = 6;
QFont labelFont() { return TesraTheme::sans(12.5, std::nullopt, std::nullopt, 500).font(); }
QFont countFont() { return TesraTheme::mono(11).font(); }
} // namespace

LoadMoreRow::LoadMoreRow(QWidget* parent) : Hoverable(parent) { setObjectName(QStringLiteral("loadMore")); }

void LoadMoreRow::setCounts(int shown, int matches) {
    m_shown = shown;
    m_matches = matches;
    update();
}

QString LoadMoreRow::countText() const { return QStringLiteral("%1 of %2").arg(m_shown).arg(m_matches); }

void LoadMoreRow::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In an entry 54 px high, taking 8 px off the top and bottom leaves the 38 px box.
    const QRectF box = QRectF(rect()).adjusted(0, kMargin, 0, -kMargin);
    widgets::paintRoundedBox(p, box, 10, isHovered() ? c.hover : c.field, c.border);

    const QString label = QStringLiteral("Load more");
    const QString count = countText();
    const qreal labelWidth = QFontMetricsF(labelFont()).horizontalAdvance(label);
    const qreal countWidth = QFontMetricsF(countFont()).horizontalAdvance(count);
    // The group is measured before anything is drawn, because its width sets the starting x. With
    // a 60 px label and a 50 px count it is 13 + 6 + 60 + 12 + 50 = 141, so drawing starts 70.5 px
    // left of centre.
    const qreal total = kIcon + kGap + labelWidth + 2 * kGap + countWidth;
    qreal x = box.center().x() - total / 2;
    widgets::paintGlyph(p, QRectF(x, box.center().y() - kIcon / 2, kIcon, kIcon), PopupGlyphs::loadMore, kIcon,
                        c.textSecondary);
    x += kIcon + kGap;
    p.setFont(labelFont());
    p.setPen(c.textSecondary);
    // The extra pixel is slack around the measured text; x advances by the bare width, so the gaps
    // stay exact.
    p.drawText(QRectF(x, box.top(), labelWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    x += labelWidth + 2 * kGap;
    p.setFont(countFont());
    p.setPen(c.hint);
    p.drawText(QRectF(x, box.top(), countWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
}

} // namespace tesra::ui
