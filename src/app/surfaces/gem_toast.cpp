/*
 * Paints a small card whose whole look follows from one number, the progress from 0 to 1.
 * present() places the card and restarts the animation, whose values go through setProgress(): it
 * stores them and asks for a repaint, or hides the card at 1. paintEvent() draws card and text and
 * leaves the gem, glint and sparks to paintGem(). Both cut their phases out of the stored
 * progress, so a phase from 0.25 to 0.6 of the 1800 ms runs from 450 to 1080 ms.
 */
#include "app/surfaces/gem_toast.h"

#include "theme/tesra_colors.h"
#include "theme/tesra_theme.h"
#include "widgets/shard_painter.h"

#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QtMath>

#include <algorithm>

namespace tesra::app {
namespace {

constexpr int kGemSize = 36;
constexpr int kPadding = 14;

// Where `t` lies between `from` and `to`, clamped to 0..1: each phase of the animation runs over its own span.
qreal phase(qreal t, qreal from, qreal to) { return std::clamp((t - from) / (to - from), 0.0, 1.0); }

// A four-pointed spark of radius `r` around `centre`.
QPainterPath spark(QPointF centre, qreal r) {
    // Each curve has the centre as its control point, which bends the sides inward and leaves
    // sharp tips at the top, right, bottom and left.
    QPainterPath path;
    path.moveTo(centre + QPointF(0, -r));
    path.quadTo(centre, centre + QPointF(r, 0));
    path.quadTo(centre, centre + QPointF(0, r));
    path.quadTo(centre, centre + QPointF(-r, 0));
    path.quadTo(centre, centre + QPointF(0, -r));
    return path;
}

} // namespace

GemToast::GemToast()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint) {
    setObjectName(QStringLiteral("gemToast"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without this the corners outside the rounded card would be filled.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kSize);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kDurationMs);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toReal()); });
}

bool GemToast::present() {
    // There may be no screen at the pointer's position; the primary one then takes the card.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    const QRect area = screen->availableGeometry();
    // On a 1920 by 1040 area at the origin x is (1920 - 236) / 2 = 842, and y is 1039 - 96 - 64 =
    // 879, since bottom() of a QRect is one less than its height here.
    move(area.x() + (area.width() - width()) / 2, area.bottom() - kBottomMargin - height());
    // Stopped and set back to 0 before the card is shown: at 0 it is fully transparent, so a
    // restart does not flash the last frame.
    m_animation.stop();
    setProgress(0);
    show();
    raise();
    m_animation.start();
    return true;
}

void GemToast::setProgress(qreal progress) {
    m_progress = std::clamp(progress, 0.0, 1.0);
    if (m_progress >= 1) {
        hide();
        return;
    }
    update();
}

void GemToast::paintEvent(QPaintEvent* /*event*/) {
    const theme::TesraColors& colors = theme::TesraColors::dark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In quickly, out slowly at the end.
    painter.setOpacity(std::min(phase(m_progress, 0, 0.08), 1 - phase(m_progress, 0.8, 1)));
    // Half a pixel inward, so the one pixel border is not cut off at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(colors.border);
    painter.setBrush(colors.surfaceRaised);
    painter.drawRoundedRect(card, 18, 18);

    const QRectF gem(kPadding, (height() - kGemSize) / 2.0, kGemSize, kGemSize);
    paintGem(painter, gem);

    const theme::TextStyle style = theme::TesraTheme::sans(13, colors.text, std::nullopt, 600);
    painter.setFont(style.font());
    painter.setPen(colors.text);
    // The gem ends at 14 + 36 = 50, so the text starts at 62 and has 236 - 50 - 12 - 14 = 160
    // pixels.
    const QRectF text(gem.right() + 12, 0, width() - gem.right() - 12 - kPadding, height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Promoted to Vault"));
}

void GemToast::paintGem(QPainter& painter, const QRectF& box) const {
    // The gem pops in past its size and settles.
    const qreal scale = 0.3 + 0.7 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(phase(m_progress, 0, 0.25));
    const QSizeF size = box.size() * scale;
    // Built around the centre of the box, so the gem grows from its middle and not from a corner.
    const QRectF drawn(box.center() - QPointF(size.width(), size.height()) / 2, size);
    painter.save();
    painter.translate(drawn.topLeft());
    widgets::shard::paint(painter, drawn.size(), std::nullopt, true);

    // A glint crosses the facets once it has settled.
    const qreal glint = phase(m_progress, 0.25, 0.6);
    if (glint > 0 && glint < 1) {
        // The same transform as the gem's own size, so the light stays on its outline and off the
        // card.
        QPainterPath clip = widgets::shard::transformFor(drawn.size()).map(widgets::shard::path());
        painter.setClipPath(clip);
        // For the 36 pixel gem x runs from -36 to 54. The band is 0.6 of the width, so it starts
        // and ends outside the gem and neither appears nor vanishes on it.
        const qreal x = -drawn.width() + glint * 2.5 * drawn.width();
        QLinearGradient band(QPointF(x, 0), QPointF(x + drawn.width() * 0.6, drawn.height() * 0.3));
        band.setColorAt(0, QColor(255, 255, 255, 0));
        band.setColorAt(0.5, QColor(255, 255, 255, 190));
        band.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillRect(QRectF(QPointF(0, 0), drawn.size()), band);
        painter.setClipping(false);
    }
    painter.restore();

    // Sparks fly off the gem's upper edge and fade.
    const qreal fly = phase(m_progress, 0.15, 0.6);
    if (fly <= 0 || fly >= 1) return;
    painter.save();
    painter.setPen(Qt::NoPen);
    QColor gold = QColor::fromRgba(0xFFFFCE06);
    gold.setAlphaF(1 - fly);
    painter.setBrush(gold);
    const QPointF centre = box.center();
    // The y axis points down, so negative angles lie above the centre: to the left, almost
    // straight up, and to the right.
    for (const qreal angle : {-130.0, -80.0, -30.0}) {
        // From 16.2 to 28.8 pixels for a 36 pixel box, while the spark's radius shrinks from 3.5
        // to 1.75. Measured from the box, not the scaled gem, so the pop does not shake the
        // sparks.
        const qreal distance = box.width() * (0.45 + 0.35 * fly);
        const QPointF at = centre + QPointF(qCos(qDegreesToRadians(angle)), qSin(qDegreesToRadians(angle))) * distance;
        painter.drawPath(spark(at, 3.5 * (1 - 0.5 * fly)));
    }
    painter.restore();
}

} // namespace tesra::app
