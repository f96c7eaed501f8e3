/*
 * Paints a rail row whose hover wash, selected card and shadow fade together. Hover and selection
 * changes both go through fadeTo, which records where the two mix values stand and where they
 * should end; the animation's progress from 0 to 1 then moves both, and paintEvent blends its
 * colours from them. Selection outranks hover: a selected item's hover mix heads for 0.
 */
#include "app/gallery/rail_item.h"

#include "theme/cast_shadow.h"
#include "theme/shadows.h"
#include "theme/tesra_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace tesra::app {

namespace {

constexpr int kFadeMs = 150;

QColor mix(const QColor& from, const QColor& to, qreal t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// Keeps red, green and blue and drops only the alpha. Fading in from Qt::transparent, which is
// black at zero alpha, would pass through darker tones.
QColor clear(const QColor& color) {
    QColor none = color;
    none.setAlphaF(0);
    return none;
}

} // namespace

RailItem::RailItem(QString label, std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent), m_label(std::move(label)), m_fade(new QVariantAnimation(this)) {
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fade->setDuration(kFadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // The handler uses m_shadow, which is assigned further down, so nothing before that may start
    // the fade.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal t = value.toReal();
        m_selectedMix = m_fromSelected + (m_toSelected - m_fromSelected) * t;
        m_hoverMix = m_fromHover + (m_toHover - m_fromHover) * t;
        m_shadow->setOpacity(m_selectedMix);
        update();
    });
    connect(this, &Hoverable::hoveredChanged, this,
            [this](bool hovered) { fadeTo(m_selected ? 1 : 0, hovered && !m_selected ? 1 : 0); });
    m_shadow = theme::attachShadow(this, theme::Shadows::selected, 8);
    m_shadow->setOpacity(0);
}

void RailItem::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    fadeTo(selected ? 1 : 0, isHovered() && !selected ? 1 : 0);
}

void RailItem::fadeTo(qreal selected, qreal hovered) {
    m_fade->stop();
    // Starting from the current mixes rather than the old targets keeps an interrupted fade from
    // jumping: deselected at 0.4, the card goes through 0.2 at half time to 0, over the full 150
    // ms.
    m_fromSelected = m_selectedMix;
    m_fromHover = m_hoverMix;
    m_toSelected = selected;
    m_toHover = hovered;
    if (!isVisible()) {
        // Nothing to watch: take the end state at once.
        m_selectedMix = selected;
        m_hoverMix = hovered;
        m_shadow->setOpacity(m_selectedMix);
        update();
        return;
    }
    m_fade->start();
}

QSize RailItem::sizeHint() const { return {200, 34}; }

void RailItem::paintEvent(QPaintEvent*) {
    const auto& c = theme::TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QColor base = mix(clear(c.hover), c.hover, m_hoverMix);
    p.fillPath(card, mix(base, c.selectedCard, m_selectedMix));
    if (m_selectedMix > 0) p.strokePath(card, QPen(mix(clear(c.selectedBorder), c.selectedBorder, m_selectedMix), 1));
    QFont font = theme::TesraTheme::sans(13).font();
    // Weight and text colour switch at once with m_selected; the fills, border and shadow are what
    // fades.
    if (m_selected) font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(m_selected ? c.text : c.textSecondary);
    // The 24 is the inset of 12 on both sides. The font must already be set on the painter, since
    // its metrics decide where the label is cut.
    p.drawText(QRectF(rect()).adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(m_label, Qt::ElideRight, width() - 24));
}

} // namespace tesra::app
