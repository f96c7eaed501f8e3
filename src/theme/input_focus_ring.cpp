/*
 * Draws the focus outline of a text input from an event filter that is a direct child of that
 * input. The child doubles as the sign that the ring is already there, so attaching can be
 * repeated on each polish. Excluding sets a property that later attach calls respect and removes
 * an existing ring.
 */
#include "theme/input_focus_ring.h"

#include "theme/tesra_theme.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace tesra::theme {

namespace {
constexpr const char* kExcluded = "tesraNoFocusRing";
} // namespace

void InputFocusRing::attach(QWidget* input) {
    if (!input || input->property(kExcluded).toBool() ||
        input->findChild<InputFocusRing*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    QWidget* parent = input->parentWidget();
    if (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)) return;
    input->installEventFilter(new InputFocusRing(input));
}

void InputFocusRing::exclude(QWidget* input) {
    input->setProperty(kExcluded, true);
    delete input->findChild<InputFocusRing*>(QString(), Qt::FindDirectChildrenOnly);
}

bool InputFocusRing::eventFilter(QObject* watched, QEvent* event) {
    auto* input = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        input->update();
        return false;
    case QEvent::Paint: {
        // Without focus the event passes through and the input paints normally.
        if (!input->hasFocus()) return false;
        // Let the input paint itself first (returning true below keeps Qt from delivering the event again).
        static_cast<QObject*>(input)->event(event);
        QPainter p(input);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path. Insetting by 0.75 keeps the 1.5 px stroke inside the
        // widget, and path radius 11.25 puts its outer edge at radius 12.
        const qreal half = kWidth / 2;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(input->rect()).adjusted(half, half, -half, -half), kRadius - half,
                               kRadius - half);
        p.strokePath(outline, QPen(TesraTheme::lookup(input).accent, kWidth));
        return true;
    }
    default:
        return false;
    }
}

} // namespace tesra::theme
