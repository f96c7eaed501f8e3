/*
 * Paints a small pill-shaped indicator and steers it through one phase value. setPhase decides
 * whether the window shows and whether the spinner timer runs, while setLevel and the timer only
 * store a number and ask for a repaint. paintEvent then draws from that stored state alone.
 */
#include "platform/linux/voice_overlay.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace tesra::platform::linux_host {

namespace {
constexpr int kBottomMargin = 48;
constexpr std::chrono::milliseconds kSpinStep{50};
} // namespace

VoiceOverlay::VoiceOverlay()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kSize);
    m_spinner.setInterval(kSpinStep);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 50 ms each make one turn in 600 ms; the modulo keeps the
        // angle in 0 to 330.
        m_spin = (m_spin + 30) % 360;
        update();
    });
}

void VoiceOverlay::place() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // With an available area of 1920x1080 at the origin, centre x is 959 and bottom is 1079, so
    // the pill lands at (899, 995).
    move(area.center().x() - width() / 2, area.bottom() - kBottomMargin - height());
}

void VoiceOverlay::setPhase(Phase phase) {
    m_phase = phase;
    if (phase == Phase::hidden) {
        m_spinner.stop();
        hide();
        return;
    }
    if (phase == Phase::processing)
        m_spinner.start();
    else
        m_spinner.stop();
    if (!isVisible()) {
        // Runs only on the way from hidden to shown, so going from recording to processing leaves
        // the pill where it is even if the pointer has moved to another screen.
        m_level = 0;
        place();
        show();
    }
    update();
}

void VoiceOverlay::setLevel(double level) {
    m_level = std::clamp(level, 0.0, 1.0);
    if (m_phase == Phase::recording) update();
}

void VoiceOverlay::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QColor(255, 255, 255, 40));
    p.setBrush(QColor(24, 24, 27, 235));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const QPointF centre = pill.center();
    if (m_phase == Phase::recording) {
        // The halo radius, with the 3 added below, runs from 8 at level 0 to 17 at level 1, which
        // still fits the 36-pixel-high pill.
        const double radius = 5 + 9 * m_level;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(239, 68, 68, 70));
        p.drawEllipse(centre, radius + 3, radius + 3);
        p.setBrush(QColor(239, 68, 68));
        p.drawEllipse(centre, 5.0, 5.0);
    } else if (m_phase == Phase::processing) {
        QPen pen(QColor(228, 228, 231), 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise when positive, so the
        // negated start turns the three-quarter arc clockwise.
        p.drawArc(QRectF(centre.x() - 8, centre.y() - 8, 16, 16), -m_spin * 16, 270 * 16);
    }
}

} // namespace tesra::platform::linux_host
