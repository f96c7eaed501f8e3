/*
 * Turns an arc over a faint ring. An endless animation, started by the constructor and owned by
 * the spinner, writes the angle to m_turn and asks for a repaint; paintEvent then rotates the
 * painter by that angle.
 */
#include "ui/gallery/spinner.h"

#include "theme/tesra_theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <numbers>

namespace tesra::ui::gallery {

namespace {

constexpr qreal kStroke = 2.5;
constexpr qreal kArcStartRad = -1.2;
constexpr qreal kArcSweepRad = 1.6;

// Qt's drawArc takes sixteenths of a degree; the cast drops the fraction, so -1.2 rad becomes
// -1100, or 68.75 degrees.
int sixteenthsOfDegree(qreal radians) { return int(radians * 180 / std::numbers::pi * 16); }

} // namespace

Spinner::Spinner(theme::ColorFn color, QWidget* parent)
    : QWidget(parent), m_color(std::move(color)), m_control(new QVariantAnimation(this)) {
    setFixedSize(kSize, kSize);
    m_control->setStartValue(0.0);
    // 360 looks the same as 0, so the loop restarts without a jump.
    m_control->setEndValue(360.0);
    m_control->setDuration(kTurnMs);
    m_control->setLoopCount(-1);
    connect(m_control, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_turn = value.toReal();
        update();
    });
    m_control->start();
}

bool Spinner::turning() const { return m_control->state() == QAbstractAnimation::Running; }

void Spinner::paintEvent(QPaintEvent*) {
    const QColor color = m_color(theme::TesraTheme::lookup(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the stroke, so the ring isn't clipped: 26 - 2.5 = 23.5 px across.
    const QRectF box = QRectF(rect()).adjusted(kStroke / 2, kStroke / 2, -kStroke / 2, -kStroke / 2);
    QColor faint = color;
    faint.setAlphaF(0.25);
    p.setPen(QPen(faint, kStroke));
    p.drawEllipse(box);
    // Rotation acts about the origin, so the ring's centre is moved there and back.
    p.translate(box.center());
    p.rotate(m_turn);
    p.translate(-box.center());
    QPen arc(color, kStroke);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt counts angles anticlockwise; the arc runs clockwise from its start.
    p.drawArc(box, -sixteenthsOfDegree(kArcStartRad), -sixteenthsOfDegree(kArcSweepRad));
}

} // namespace tesra::ui::gallery
