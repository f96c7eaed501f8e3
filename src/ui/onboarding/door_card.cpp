/*
 * Paints a clickable card by hand, without child widgets or a layout. The height asked of the
 * parent layout and the painted text both come from descriptionBox(), so a wrapped description
 * gets the room it needs.
 */
#include "ui/onboarding/door_card.h"

#include "theme/tesra_theme.h"
#include "widgets/rounded_box.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tesra::ui {

using theme::TesraTheme;

namespace {
// The icon square spans 16 to 50, which leaves 12 between it and the text.
constexpr qreal kTextLeft = 62;
// The chevron's box starts 34 from the right edge, so the text ends 6 before it.
constexpr qreal kTextRightGap = 40;
} // namespace

DoorCard::DoorCard(widgets::Glyph icon, QString title, QString description, QWidget* parent)
    : Hoverable(parent), m_icon(icon), m_title(std::move(title)), m_description(std::move(description)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// At width 380 the text gets 380 - 62 - 40 = 278. At width 100 the difference would be -2, so the
// floor of 40 applies. The 1000 merely gives the measurement room to wrap downwards. The font must
// match the one paintEvent() sets for the description.
QRectF DoorCard::descriptionBox(qreal width) const {
    const QFontMetricsF metrics(TesraTheme::sans(12).font());
    const qreal textWidth = std::max(40.0, width - kTextLeft - kTextRightGap);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, textWidth, 1000), Qt::TextWordWrap, m_description);
    return {kTextLeft, 36, textWidth, bounds.height()};
}

// A description 15 high ends at 36 + 15 = 51, and the bottom margin of 14 makes the card 65 high.
int DoorCard::heightForWidth(int width) const { return int(std::ceil(descriptionBox(width).bottom() + 14)); }

QSize DoorCard::sizeHint() const { return {380, heightForWidth(380)}; }

void DoorCard::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a handler the card looks disabled: its texts and icon use the hint colour and
    // hovering changes nothing.
    const bool enabled = hasHandler();
    widgets::paintRoundedBox(p, rect(), 14, enabled && isHovered() ? c.hover : c.surface,
                             enabled && isHovered() ? c.borderStrong : c.border);
    const QRectF iconBox(16, 16, 34, 34);
    widgets::paintRoundedBox(p, iconBox, 9, c.accentWash);
    widgets::paintGlyph(p, iconBox, m_icon, 17, enabled ? c.accentText : c.hint);

    const auto title = TesraTheme::sans(14, c.text).withWeight(QFont::DemiBold);
    p.setFont(title.font());
    p.setPen(enabled ? c.text : c.hint);
    p.drawText(QRectF(kTextLeft, 14, width() - kTextLeft - kTextRightGap, 20), Qt::AlignLeft | Qt::AlignVCenter,
               m_title);
    p.setFont(TesraTheme::sans(12).font());
    p.setPen(enabled ? c.textMuted : c.hint);
    p.drawText(descriptionBox(width()), Qt::TextWordWrap, m_description);
    widgets::paintGlyph(p, QRectF(width() - 34, height() / 2.0 - 9, 18, 18), 0xE06F, 16, c.textMuted);
}

} // namespace tesra::ui
