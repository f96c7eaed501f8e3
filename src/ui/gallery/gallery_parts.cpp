/*
 * Makes and paints the small shared pieces of the gallery: a filled button, a card frame, a field
 * label and a drawn password box. The helpers that create widgets hand them to the Qt parent they
 * are given. DrawnPassField holds no typed text: its paintEvent works from the stored Look and the
 * widget's current size.
 */
#include "ui/gallery/gallery_parts.h"

#include "theme/shadows.h"
#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QPainter>
#include <QPainterPath>

namespace tesra::ui::gallery {

widgets::GhostButton* ctaButton(const QString& label, bool enabled, QWidget* parent) {
    // A button without a handler counts as disabled, so an enabled one gets an empty handler that
    // the caller can replace.
    auto* button = new widgets::GhostButton({.label = label,
                                             .size = 40,
                                             .style = widgets::GhostStyle::filled,
                                             .onTap = enabled ? std::function<void()>([] {}) : std::function<void()>(),
                                             .labelSize = 13.5},
                                            parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

void paintCardFrame(QPainter& painter, const QRect& rect, const theme::TesraColors& colors) {
    painter.fillRect(rect, colors.background);
    painter.setPen(QPen(colors.border, 1));
    // A 1 px pen is centered on its path, so the half-pixel inset puts the line on whole pixels:
    // for a width of 100 the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
}

widgets::TextLabel* fieldLabel(const QString& text, QWidget* parent) {
    return new widgets::TextLabel(
        text.toUpper(), [](const theme::TesraColors& c) { return theme::TesraTheme::label(c.textSecondary); }, parent);
}

DrawnPassField::DrawnPassField(Look look, QWidget* parent) : QWidget(parent), m_look(look) {
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_look.edge == Edge::focused) theme::attachShadow(this, theme::Shadows::selected, 12);
}

void DrawnPassField::paintEvent(QPaintEvent*) {
    const auto& c = theme::TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal edge = m_look.edge == Edge::plain ? 1.0 : 1.5;
    QPainterPath box;
    // Inset by half the stroke so that it is not clipped. An edge of 1.5 gives an inset of 0.75
    // and a path radius of 11.25, which makes the outer radius 12.
    box.addRoundedRect(QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), 12 - edge / 2, 12 - edge / 2);
    p.fillPath(box, c.field);
    const QColor edgeColor = m_look.edge == Edge::danger    ? c.danger
                             : m_look.edge == Edge::focused ? c.accent
                                                            : c.border;
    p.strokePath(box, QPen(edgeColor, edge));
    qreal x = 14;
    if (m_look.lead) {
        widgets::paintGlyph(p, QRectF(x, (height() - 15) / 2.0, 15, 15), *m_look.lead, 15, c.textSecondary);
        // With a leading icon the bullets start at 14 + 15 + 8 = 37, otherwise at 14.
        x += 15 + 8;
    }
    // Room for the eye icon and the gap before it. In a box 300 wide with both icons the bullets
    // get 300 - 37 - 14 - 29 = 220, ending at 257, and the eye starts at 271.
    const qreal eyeRoom = m_look.eye ? 15 + 14 : 0;
    if (m_look.eye)
        widgets::paintGlyph(p, QRectF(width() - 14 - 15, (height() - 15) / 2.0, 15, 15), widgets::Glyphs::eye, 15,
                            c.textMuted);
    QFont font = theme::TesraTheme::mono(14).font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, m_look.spacing);
    p.setFont(font);
    p.setPen(c.text);
    p.drawText(QRectF(x, 0, width() - x - 14 - eyeRoom, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QString(m_look.bullets, QChar(0x2022)));
}

} // namespace tesra::ui::gallery
