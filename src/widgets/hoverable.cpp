/*
 * Turns pointer, key and focus events into a few flags and a call to the stored handler. Whether a
 * handler is set decides the cursor, the focus policy and whether presses are accepted, so changes
 * to it or to the keyboard switch go through updateInteraction. A click needs a press and a
 * release, while a key acts at once; both end in tap().
 */
#include "widgets/hoverable.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace tesra::widgets {

Hoverable::Hoverable(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    updateInteraction();
}

void Hoverable::setOnTap(std::function<void()> onTap) {
    // Subclasses hear only of a change between having a handler and having none; swapping one
    // handler for another leaves the look alone.
    const bool had = hasHandler();
    m_onTap = std::move(onTap);
    updateInteraction();
    if (had != hasHandler()) {
        handlerChanged();
        update();
    }
}

void Hoverable::setKeyboardActivation(bool on) {
    m_keyboard = on;
    updateInteraction();
}

void Hoverable::updateInteraction() {
    if (hasHandler())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Tab focus only: a click must not pull focus away from the search field.
    setFocusPolicy(hasHandler() && m_keyboard ? Qt::TabFocus : Qt::NoFocus);
    // A new focus policy does not take away focus already held, so it is dropped here.
    if (!hasHandler() && hasFocus()) clearFocus();
}

void Hoverable::tap() {
    if (!m_onTap) return;
    // The handler may replace this control's handler (or delete the control); run a copy.
    auto handler = m_onTap;
    // Callers do their own work before tap() and touch no member after it, since the control may
    // be gone by then.
    handler();
}

void Hoverable::setHovered(bool hovered) {
    if (hovered == m_hovered) return;
    m_hovered = hovered;
    update();
    emit hoveredChanged(hovered);
}

void Hoverable::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void Hoverable::leaveEvent(QEvent* event) {
    setHovered(false);
    // Leaving forgets the press, so a later release does not count as a click.
    m_pressed = false;
    QWidget::leaveEvent(event);
}

void Hoverable::mousePressEvent(QMouseEvent* event) {
    if (!hasHandler() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    // Pointer use turns the keyboard focus ring off, as on every desktop.
    if (m_focusHighlight) {
        m_focusHighlight = false;
        update();
    }
    event->accept();
}

void Hoverable::mouseReleaseEvent(QMouseEvent* event) {
    if (!hasHandler() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool inside = rect().contains(event->position().toPoint());
    const bool wasPressed = m_pressed;
    m_pressed = false;
    event->accept();
    if (wasPressed && inside) tap();
}

void Hoverable::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad carries KeypadModifier, so that bit is masked out first. Ctrl+Enter
    // still fails the test and goes to QWidget.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool activates =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (hasHandler() && m_keyboard && activates && mods == Qt::NoModifier) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Hoverable::focusInEvent(QFocusEvent* event) {
    const auto reason = event->reason();
    m_focusHighlight =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void Hoverable::focusOutEvent(QFocusEvent* event) {
    m_focusHighlight = false;
    update();
    QWidget::focusOutEvent(event);
}

} // namespace tesra::widgets
