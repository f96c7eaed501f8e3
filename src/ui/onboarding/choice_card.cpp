/*
 * Paints a selectable card with an icon tile, two lines of text and a radio mark, all placed
 * relative to the card's own rectangle. A tap only runs the callback given at construction;
 * nothing here selects the card, so the owner does that through setSelected(), which repaints on a
 * real change.
 */
#include "ui/onboarding/choice_card.h"

#include "theme/tesra_theme.h"
#include "widgets/rounded_box.h"

#include <QPainter>

namespace tesra::ui {

using theme::TesraTheme;

ChoiceCard::ChoiceCard(widgets::Glyph icon, QString title, QString subtitle, std::function<void()> onTap,
                       QWidget* parent)
    : Hoverable(parent), m_icon(icon), m_title(std::move(title)), m_subtitle(std::move(subtitle)) {
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChoiceCard::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    update();
}

QSize ChoiceCard::sizeHint() const { return {360, 64}; }

void ChoiceCard::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Selection wins over hover, so a selected card looks the same under the pointer.
    const QColor fill = m_selected ? c.selectedCard : isHovered() ? c.hover : c.surface;
    widgets::paintRoundedBox(p, box, 12, fill, m_selected ? c.selectedBorder : c.border);

    const QRectF iconBox(box.left() + 14, box.center().y() - 17, 34, 34);
    widgets::paintRoundedBox(p, iconBox, 9, c.accentWash);
    widgets::paintGlyph(p, iconBox, m_icon, 17, c.accentText);

    // At 360 by 64 the box spans 1 to 359 and the icon ends at 49, so text runs from 61 to 315, 12
    // short of the mark at 327.
    const qreal textLeft = iconBox.right() + 12;
    const qreal textRight = box.right() - 44;
    const auto title = TesraTheme::sans(13.5, c.text).withWeight(QFont::DemiBold);
    const auto subtitle = TesraTheme::sans(12, c.textMuted);
    p.setFont(title.font());
    p.setPen(title.colorOr(c.text));
    p.drawText(QRectF(textLeft, box.top() + 12, textRight - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    p.setFont(subtitle.font());
    p.setPen(subtitle.colorOr(c.textMuted));
    p.drawText(QRectF(textLeft, box.top() + 32, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
               m_subtitle);

    const QRectF dot(box.right() - 32, box.center().y() - 9, 18, 18);
    p.setPen(QPen(m_selected ? c.accent : c.borderStrong, 1.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 1.5 pen width, so the ring's outer edge stays inside the 18 by 18 square.
    p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(dot.adjusted(4.5, 4.5, -4.5, -4.5));
    }
}

} // namespace tesra::ui
