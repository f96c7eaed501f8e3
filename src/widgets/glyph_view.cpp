/*
 * Shows a single icon as a fixed-size widget. The colour is kept as a function and resolved
 * against the theme at each paint, so no colour is stored that could go stale. The setters only
 * repaint, since the size never changes after construction.
 */
#include "widgets/glyph_view.h"

#include "theme/tesra_theme.h"

#include <QPainter>

#include <cmath>

namespace tesra::widgets {

GlyphView::GlyphView(Glyph glyph, qreal size, theme::ColorFn color, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_size(size), m_color(std::move(color)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GlyphView::setGlyph(Glyph glyph) {
    m_glyph = glyph;
    update();
}

void GlyphView::setIconPainter(IconPainter painter) {
    m_painter = std::move(painter);
    update();
}

void GlyphView::setColor(theme::ColorFn color) {
    m_color = std::move(color);
    update();
}

QColor GlyphView::currentColor() const { return m_color(theme::TesraTheme::lookup(this)); }

QSize GlyphView::sizeHint() const {
    const int s = int(std::ceil(m_size));
    return {s, s};
}

void GlyphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), QSizeF(m_size, m_size));
    // The widget is rounded up to whole pixels, so a 13.5 px icon in 14 px is shifted by 0.25 to
    // stay centred.
    const QRectF centred = box.translated(QRectF(rect()).center() - box.center());
    const QColor color = currentColor();
    if (m_painter && m_painter(p, centred, color)) return;
    paintGlyph(p, centred, m_glyph, m_size, color);
}

} // namespace tesra::widgets
