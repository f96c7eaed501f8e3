/*
 * Shows a delayed hover text for one owner widget. The event filter turns the owner's events into
 * control: entering starts a single-shot timer whose timeout builds and places a fresh bubble,
 * while leaving, pressing or hiding stops the timer and drops the bubble. Each bubble copies the
 * text when built, so a later text change appears only at the next showing.
 */
#include "widgets/tooltip_bubble.h"

#include "theme/tesra_theme.h"
#include "widgets/rounded_box.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace tesra::widgets {

namespace {

class Bubble final : public QWidget {
public:
    Bubble(QString text, const theme::TesraColors& colors)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), m_text(std::move(text)), m_colors(colors) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("tooltipBubble"));
        // Sized before it is shown, because placement reads its width and height.
        resize(paddedTextSize(font(), m_text, 8, 5));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintRoundedBox(p, rect(), 8, m_colors.surface, m_colors.borderStrong);
        p.setFont(font());
        p.setPen(m_colors.text);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    // Hides QWidget::font(), so measuring and painting use the same font.
    static QFont font() { return theme::TesraTheme::mono(10).font(); }
    QString m_text;
    const theme::TesraColors& m_colors;
};

} // namespace

TooltipBubble::TooltipBubble(QWidget* owner, QString text) : QObject(owner), m_owner(owner), m_text(std::move(text)) {
    m_delay.setSingleShot(true);
    m_delay.setInterval(kDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &TooltipBubble::showBubble);
    owner->installEventFilter(this);
}

// The bubble has no parent widget to delete it, so it must be dropped here.
TooltipBubble::~TooltipBubble() { hideBubble(); }

bool TooltipBubble::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_owner) return false;
    switch (event->type()) {
    case QEvent::Enter:
        if (!m_text.isEmpty()) m_delay.start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        m_delay.stop();
        hideBubble();
        break;
    default:
        break;
    }
    return false;
}

void TooltipBubble::showBubble() {
    hideBubble();
    auto* bubble = new Bubble(m_text, theme::TesraTheme::lookup(m_owner));
    // Centred under the owner, kept on its screen.
    QPoint at = m_owner->mapToGlobal(QPoint(m_owner->width() / 2 - bubble->width() / 2, m_owner->height() + 6));
    if (auto* screen = m_owner->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one when the bubble is
        // wider than the screen, which std::clamp forbids.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - bubble->width())));
        // Flips above the owner: with top 1040, height 30, bubble height 24 and bottom 1079, 1076
        // + 24 passes 1079, so y becomes 1010.
        if (at.y() + bubble->height() > area.bottom())
            at.setY(m_owner->mapToGlobal(QPoint(0, 0)).y() - bubble->height() - 6);
    }
    bubble->move(at);
    bubble->show();
    m_bubble = bubble;
}

void TooltipBubble::hideBubble() {
    if (m_bubble) m_bubble->deleteLater();
    m_bubble = nullptr;
}

} // namespace tesra::widgets
