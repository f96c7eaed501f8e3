/*
 * Paints a rounded box behind whatever children the caller lays out in it, with fill and edge
 * looked up in the theme at each paint. With accentEdge the accent stroke is drawn and `edge` is
 * not consulted.
 */
#include "ui/dialogs/shared/field_box.h"

#include "theme/tesra_theme.h"
#include "widgets/rounded_box.h"

#include <QPainter>

namespace tesra::ui::dialogs {

FieldBox::FieldBox(QWidget* parent) : FieldBox(Look{}, parent) {}

FieldBox::FieldBox(Look look, QWidget* parent) : QWidget(parent), m_look(std::move(look)) {}

void FieldBox::paintEvent(QPaintEvent*) {
    const auto& c = theme::TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_look.accentEdge) {
        // Half the pen width: the 1.5 px stroke is centred on its path, so the path is inset by
        // 0.75 and a radius of 12 becomes 11.25.
        constexpr qreal half = 0.75;
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_look.radius - half,
                           m_look.radius - half);
        p.fillPath(box, m_look.fill(c));
        p.strokePath(box, QPen(c.accent, 1.5));
        return;
    }
    widgets::paintRoundedBox(p, rect(), m_look.radius, m_look.fill(c),
                             m_look.edge ? std::optional((*m_look.edge)(c)) : std::nullopt);
}

} // namespace tesra::ui::dialogs
