#include "ui/popup/layers/overlay_layer.h"

#include "theme/cast_shadow.h"
#include "theme/shadows.h"
#include "theme/tesra_theme.h"
#include "widgets/rounded_box.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tesra::ui {

namespace {
constexpr int kEdge = 6;

// Below the anchor by `gap`, or above it when the card would come within 6 px of the bottom.
int topFor(const QRect& anchor, int height, int gap, int windowHeight) {
    const int below = anchor.y() + anchor.height() + gap;
    if (below + height > windowHeight - kEdge) return anchor.y() - height - gap;
    return below;
}
} // namespace

FloatingCard::FloatingCard(QWidget* parent) : QWidget(parent) {
    theme::attachShadow(this, theme::Shadows::card, kRadius);
    // Glows of the controls inside spread over the card.
    theme::markShadowSurface(this);
}

void FloatingCard::paintEvent(QPaintEvent*) {
    const auto& c = theme::TesraTheme::lookup(this);
    QPainter p(this);
    widgets::paintRoundedBox(p, rect(), kRadius, c.surface, c.border);
}

OverlayLayer::OverlayLayer(std::function<void()> onDismiss, QWidget* window)
    : QWidget(window), m_onDismiss(std::move(onDismiss)) {
    // The card's shadow is painted on this layer, above the window's column.
    theme::markShadowSurface(this);
    setGeometry(window->rect());
}

void OverlayLayer::setCard(QWidget* card) {
    if (m_card && m_card != card) {
        // The old card may be running the click that replaced it: it goes once that returns.
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = card;
    if (!card) return;
    card->setParent(this);
    card->show();
}

QRect OverlayLayer::toLocal(const QRect& global) const { return global.translated(-mapToGlobal(QPoint(0, 0))); }

void OverlayLayer::mousePressEvent(QMouseEvent* event) {
    // Presses the card left unhandled bubble up here too; they close nothing.
    const bool outside = !m_card || !m_card->geometry().contains(event->position().toPoint());
    event->accept();
    if (outside && m_onDismiss) m_onDismiss();
}

void OverlayLayer::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void OverlayLayer::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

QPoint menuOrigin(const QRect& anchor, bool atPointer, int height, QSize window, int width) {
    const int preferred = atPointer ? anchor.x() : anchor.x() + anchor.width() - width;
    const int left = std::clamp(preferred, kEdge, std::max(kEdge, window.width() - width - kEdge));
    return {left, topFor(anchor, height, atPointer ? 2 : 4, window.height())};
}

QPoint popoverOrigin(const QRect& anchor, int height, QSize window) {
    const int left = std::clamp(anchor.x(), kEdge, std::max(kEdge, window.width() - kPopoverWidth - kEdge));
    return {left, topFor(anchor, height, 4, window.height())};
}

} // namespace tesra::ui
