/*
 * Builds a sine wave from short line segments and strokes it, with every measure taken as a share
 * of the square so the mark scales with it.
 */
#include "ui/tiles/short_text_glyph.h"

#include "theme/tesra_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tesra::ui {

void paintShortTextGlyph(QPainter& painter, const QRectF& square, const QColor& color) {
    const qreal w = square.width();
    const qreal h = square.height();
    const qreal margin = 0.13 * w;
    const qreal length = w - 2 * margin;
    // For a square of 20 the margin is 2.6, the length 14.8 and one period 7.4, which puts 20 of
    // the 40 steps in each period.
    const qreal wavelength = length / 2;
    constexpr int kSteps = 40;
    QPainterPath wave;
    // The end is included: 41 points make 40 segments and bring the wave to the right margin.
    for (int i = 0; i <= kSteps; ++i) {
        const qreal along = qreal(i) / kSteps * length;
        // Painter y grows downwards, so the sine is subtracted to make the wave rise first: at
        // step 5 in that square it peaks at y = 10 - 2 = 8.
        const QPointF point(square.left() + margin + along,
                            square.top() + h / 2 - std::sin(2 * std::numbers::pi * along / wavelength) * 0.1 * h);
        if (i == 0)
            wave.moveTo(point);
        else
            wave.lineTo(point);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, 0.1 * w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(wave);
    painter.restore();
}

ShortTextGlyph::ShortTextGlyph(qreal size, theme::ColorFn color, QWidget* parent)
    : QWidget(parent), m_size(size), m_color(std::move(color)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShortTextGlyph::setColor(theme::ColorFn color) {
    m_color = std::move(color);
    update();
}

QSize ShortTextGlyph::sizeHint() const {
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void ShortTextGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The colour function is resolved against the theme at each paint and is called untested, so
    // it must not be empty.
    paintShortTextGlyph(p, QRectF(0, 0, m_size, m_size), m_color(theme::TesraTheme::lookup(this)));
}

} // namespace tesra::ui
