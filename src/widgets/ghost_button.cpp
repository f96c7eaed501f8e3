/*
 * Draws and sizes the application's buttons from a set of options and a few changing states:
 * hover, focus, opacity and whether a tap handler is set. look() turns style and state into
 * colours, and paintEvent() draws background, icon, label and focus ring from them. The glow of a
 * filled button is a separate object that updateGlow() keeps in step with style and handler.
 * Setters that can alter the width also call updateGeometry(); the others just repaint. The two
 * subclasses only preset options.
 */
#include "widgets/ghost_button.h"

#include "theme/cast_shadow.h"
#include "theme/tesra_theme.h"
#include "widgets/tooltip_bubble.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tesra::widgets {

using theme::TesraColors;
using theme::TesraTheme;

namespace {

// Gap and padding enter sizeHint(), and paintEvent() lays out with the same gap; if the two
// disagreed, the content would eat into the padding.
constexpr qreal kIconGap = 6;
constexpr qreal kPadding = 16;
const QColor kOnAccent = QColor::fromRgba(0xFF33200A);
const QColor kGlow = QColor::fromRgba(0x66F2AE38);

} // namespace

// The handler is copied into the base class, and from then on hasHandler() decides whether the
// button counts as enabled, not m_options.onTap. updateGlow() asks the same question, so it runs
// after setOnTap().
GhostButton::GhostButton(Options options, QWidget* parent) : Hoverable(parent), m_options(std::move(options)) {
    setSwallowTaps(m_options.swallowTaps);
    if (!m_options.tooltip.isEmpty()) setTooltip(m_options.tooltip);
    setAccessibleName(m_options.label.isEmpty() ? m_options.tooltip : m_options.label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnTap(m_options.onTap);
    updateGlow();
}

void GhostButton::setLabel(const QString& label) {
    m_options.label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void GhostButton::setIcon(std::optional<Glyph> icon) {
    m_options.icon = icon;
    updateGeometry();
    update();
}

void GhostButton::setIconPainter(IconPainter painter) {
    m_options.iconBuilder = std::move(painter);
    updateGeometry();
    update();
}

// The text always becomes the accessible description, but the accessible name only when there is
// no label to serve as one.
void GhostButton::setTooltip(const QString& tooltip) {
    m_options.tooltip = tooltip;
    // A bubble with no text never shows.
    if (m_tooltip)
        m_tooltip->setText(tooltip);
    else if (!tooltip.isEmpty())
        m_tooltip = new TooltipBubble(this, tooltip);
    setAccessibleDescription(tooltip);
    if (m_options.label.isEmpty()) setAccessibleName(tooltip);
}

void GhostButton::setGhostStyle(GhostStyle style) {
    m_options.style = style;
    updateGlow();
    update();
}

void GhostButton::setOpacity(qreal opacity) {
    if (qFuzzyCompare(opacity, m_opacity)) return;
    m_opacity = opacity;
    // The glow isn't drawn by paintEvent(), so the painter's opacity there doesn't reach it and it
    // has to be told separately.
    if (m_glow) m_glow->setOpacity(opacity);
    update();
}

// A filled button glows only while it has a handler, so gaining or losing one must switch the
// glow.
void GhostButton::handlerChanged() { updateGlow(); }

// Makes the glow the first time it is needed and afterwards only switches it on or off, so
// repeated changes of style or handler don't stack up shadows.
void GhostButton::updateGlow() {
    const bool glow = m_options.style == GhostStyle::filled && hasHandler();
    if (glow && !m_glow) {
        m_glow = theme::attachShadow(
            this,
            [](const TesraColors&) {
                return theme::Shadow{.color = kGlow, .offset = {0, 8}, .blur = 24};
            },
            radius());
        // The opacity may have been set before the glow existed, when setOpacity() had nothing to
        // pass it to.
        m_glow->setOpacity(m_opacity);
    }
    if (m_glow) m_glow->setEnabled(glow);
}

// 999 isn't a real radius: paintEvent() cuts it to half the shorter side, so a 30 px high pill
// gets 15.
qreal GhostButton::radius() const {
    // Icon-only buttons are rounded squares; labelled ones are pills.
    return m_options.radius.value_or(m_options.label.isEmpty() ? 12.0 : 999.0);
}

GhostButton::Look GhostButton::look(const TesraColors& c) const {
    Look look;
    const bool hovered = isHovered();
    switch (m_options.style) {
    case GhostStyle::ghost:
        if (hovered) look.background = c.ghostHover;
        look.foreground = hovered ? c.text : c.textSecondary;
        break;
    case GhostStyle::filled:
        if (hasHandler()) {
            look.gradient = true;
            look.glow = true;
        } else {
            look.background = c.track;
        }
        look.foreground = kOnAccent;
        break;
    case GhostStyle::danger:
        if (hovered) look.background = c.dangerBg;
        look.foreground = c.dangerText;
        break;
    case GhostStyle::dangerTint:
        look.background = c.dangerBg;
        look.foreground = c.dangerText;
        break;
    case GhostStyle::active:
        look.background = c.chip;
        look.foreground = c.accentText;
        break;
    }
    // Placed after the switch so that it overrides the foreground of every style.
    if (!hasHandler()) look.foreground = c.hint;
    if (focusHighlight()) look.focusRing = m_options.style == GhostStyle::filled ? kOnAccent : c.accent;
    return look;
}

// Without a label the button is a square of the size option. With one, a text 40.3 px wide and a
// 15 px icon give 40.3 + 15 + 6 + 32 = 93.3, rounded up to 94 so that the text isn't squeezed.
QSize GhostButton::sizeHint() const {
    const qreal h = m_options.size;
    if (m_options.label.isEmpty()) return {int(std::ceil(h)), int(std::ceil(h))};
    // Size and weight must match the font in paintEvent(), or the measured width won't fit the
    // drawn text.
    const auto font =
        TesraTheme::sans(labelSize(), std::nullopt, std::nullopt, m_options.style == GhostStyle::filled ? 600 : 500)
            .font();
    qreal content = QFontMetricsF(font).horizontalAdvance(m_options.label);
    if (hasIcon()) content += iconSize() + kIconGap;
    return {int(std::ceil(content + 2 * kPadding)), int(std::ceil(h))};
}

void GhostButton::paintIcon(QPainter& painter, const QRectF& box, const QColor& color) const {
    // A painter that returns false hands over to the glyph. If there is no glyph either, nothing
    // is drawn, but hasIcon() still reserves the space.
    if (m_options.iconBuilder && m_options.iconBuilder(painter, box, color)) return;
    if (m_options.icon) paintGlyph(painter, box, *m_options.icon, box.width(), color);
}

void GhostButton::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    const Look look = this->look(c);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QRectF r = rect();
    const qreal radius = std::min(this->radius(), std::min(r.width(), r.height()) / 2);
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    if (look.gradient) {
        // Alignment (-0.5, -1) to (0.5, 1): a quarter of the width either side of the centre, top to bottom.
        QLinearGradient g(QPointF(r.center().x() - r.width() / 4, r.top()),
                          QPointF(r.center().x() + r.width() / 4, r.bottom()));
        g.setColorAt(0, QColor::fromRgba(isHovered() ? 0xFFFFDE3B : 0xFFFFD616));
        g.setColorAt(1, QColor::fromRgba(isHovered() ? 0xFFF6B948 : 0xFFF2AE38));
        p.fillPath(shape, g);
    } else if (look.background) {
        p.fillPath(shape, *look.background);
    }

    if (m_options.label.isEmpty()) {
        paintIcon(p, QRectF(0, 0, iconSize(), iconSize()).translated(r.center() - QPointF(iconSize(), iconSize()) / 2),
                  look.foreground);
    } else {
        const auto style = TesraTheme::sans(labelSize(), look.foreground, std::nullopt,
                                            m_options.style == GhostStyle::filled ? 600 : 500);
        const QFont font = style.font();
        const QFontMetricsF fm(font);
        const qreal textWidth = fm.horizontalAdvance(m_options.label);
        const qreal contentWidth = textWidth + (hasIcon() ? iconSize() + kIconGap : 0);
        // Icon, gap and text are centred as one block: in 100 px, a 40 px text with a 15 px icon
        // takes 61, so the icon starts at 19.5 and the text at 40.5.
        qreal x = r.center().x() - contentWidth / 2;
        if (hasIcon()) {
            paintIcon(p, QRectF(x, r.center().y() - iconSize() / 2, iconSize(), iconSize()), look.foreground);
            x += iconSize() + kIconGap;
        }
        p.setFont(font);
        p.setPen(look.foreground);
        // drawText() expects the baseline, not the top: in a 30 px button, a font 16 high with
        // ascent 12 is drawn at 15 - 8 + 12 = 19.
        p.drawText(QPointF(x, r.center().y() - fm.height() / 2 + fm.ascent()), m_options.label);
    }

    if (look.focusRing) {
        QPainterPath ring;
        // A 2 px pen reaches 1 px to either side of its path, so the inset of 1 keeps the whole
        // ring inside the widget, where it isn't clipped.
        const QRectF inner = r.adjusted(1, 1, -1, -1);
        ring.addRoundedRect(inner, std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
        p.strokePath(ring, QPen(*look.focusRing, 2));
    }
}

// Having no label makes it square, with the tooltip as its accessible name.
GhostIconButton::GhostIconButton(Options o, QWidget* parent)
    : GhostButton(GhostButton::Options{.icon = o.icon,
                                       .size = o.size,
                                       .style = GhostStyle::ghost,
                                       .swallowTaps = o.swallowTaps,
                                       .onTap = std::move(o.onTap),
                                       .tooltip = o.tooltip,
                                       .iconSize = o.iconSize},
                  parent) {}

// The icon stays at 13 px whatever the height, instead of the default of half the size.
PrimaryButton::PrimaryButton(Options o, QWidget* parent)
    : GhostButton(GhostButton::Options{.icon = o.icon,
                                       .label = o.label,
                                       .size = o.height,
                                       .style = GhostStyle::filled,
                                       .swallowTaps = false,
                                       .onTap = std::move(o.onTap),
                                       .iconSize = 13},
                  parent) {}

} // namespace tesra::widgets
