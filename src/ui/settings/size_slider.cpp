/*
 * Turns a pointer position into a whole number from 1 to 100 and paints a track, fill and knob for
 * the number held. Pressing or dragging only reports the number through the callback; the picture
 * changes when the owner answers with setValue().
 */
#include "ui/settings/size_slider.h"

#include "theme/tesra_theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tesra::ui::settings {

SizeSlider::SizeSlider(int value, std::function<void(int)> onChange, QWidget* parent)
    : QWidget(parent), m_value(value), m_onChange(std::move(onChange)) {
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// At width 200, x = 100 gives 0.5 × 99 + 1 = 50.5, so 51. A zero width gives 1 instead of dividing
// by zero.
int SizeSlider::valueAt(qreal x, qreal width) {
    const qreal fraction = width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0;
    return int(std::round(fraction * 99 + 1)); // std::round rounds half away from zero
}

void SizeSlider::setValue(int value) {
    if (value == m_value) return;
    m_value = value;
    update();
}

void SizeSlider::mousePressEvent(QMouseEvent* event) {
    if (m_onChange) m_onChange(valueAt(event->position().x(), width()));
}

void SizeSlider::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && m_onChange) m_onChange(valueAt(event->position().x(), width()));
}

void SizeSlider::paintEvent(QPaintEvent*) {
    const theme::TesraColors& c = theme::TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inverse of valueAt(): 1 draws no fill, 100 a full one.
    const qreal fraction = std::clamp((m_value - 1) / 99.0, 0.0, 1.0);
    const QRectF track(0, height() / 2.0 - 2, width(), 4);
    p.setPen(Qt::NoPen);
    p.setBrush(c.track);
    p.drawRoundedRect(track, 2, 2);
    const qreal end = track.width() * fraction;
    p.setBrush(c.accent);
    p.drawRoundedRect(QRectF(track.left(), track.top(), end, track.height()), 2, 2);
    const qreal knob = 15;
    // Keeps the knob inside the strip: at value 1 the fill ends at 0 but the knob's centre stays
    // at 7.5.
    const qreal cx = std::clamp(end, knob / 2, width() - knob / 2);
    p.setBrush(c.surfaceRaised);
    p.setPen(QPen(c.accent, 1.5));
    p.drawEllipse(QPointF(cx, height() / 2.0), knob / 2 - 1, knob / 2 - 1);
}

} // namespace tesra::ui::settings
