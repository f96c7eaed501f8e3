/*
 * Paints one-pixel lines along the edges named in a bit mask. Changing the mask only schedules a
 * repaint, and the colour is looked up on each paint, not stored.
 */
#include "widgets/hairline_box.h"

#include "theme/tesra_theme.h"

#include <QPainter>

namespace tesra::widgets {

HairlineBox::HairlineBox(int edges, QWidget* parent) : QWidget(parent), m_edges(edges) {}

void HairlineBox::setEdges(int edges) {
    m_edges = edges;
    update();
}

void HairlineBox::paintEvent(QPaintEvent*) {
    if (m_edges == none) return;
    const QColor color = theme::TesraTheme::lookup(this).border;
    QPainter p(this);
    if (m_edges & top) p.fillRect(QRect(0, 0, width(), 1), color);
    if (m_edges & bottom) p.fillRect(QRect(0, height() - 1, width(), 1), color);
}

} // namespace tesra::widgets
