#include "ui/popup/layers/dialog_layer.h"

#include "theme/tesra_theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tesra::ui {

DialogLayer::DialogLayer(std::function<void()> onScrimTap, QWidget* parent)
    : QWidget(parent), m_onScrimTap(std::move(onScrimTap)) {
    setObjectName(QStringLiteral("dialogLayer"));
    hide();
}

void DialogLayer::setDialog(QWidget* dialog) {
    if (m_dialog && m_dialog != dialog) {
        // The old dialog may be running the very callback that emptied the slot: it goes once that returns.
        m_dialog->removeEventFilter(this);
        m_dialog->hide();
        m_dialog->deleteLater();
    }
    m_dialog = dialog;
    setVisible(dialog != nullptr);
    if (!dialog) return;
    dialog->setParent(this);
    dialog->installEventFilter(this);
    place();
    dialog->show();
}

void DialogLayer::place() {
    if (!m_dialog) return;
    const QRect room = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // A dialog drawn for a wider window (most are a fixed 440 or 460 wide) is narrowed to the room: held at its
    // fixed width it would be placed off centre and cut off by the window's edge.
    if (m_dialog->minimumWidth() > room.width()) m_dialog->setMinimumWidth(std::max(0, room.width()));
    QSize size = m_dialog->sizeHint().boundedTo(room.size());
    if (m_dialog->hasHeightForWidth()) size.setHeight(std::min(room.height(), m_dialog->heightForWidth(size.width())));
    // Within the dialog's own bounds too: a box wider than its fixed width would be cut back at its left edge
    // and so stand off centre.
    size = size.expandedTo(m_dialog->minimumSize()).boundedTo(m_dialog->maximumSize()).boundedTo(room.size());
    QRect box(QPoint(0, 0), size);
    box.moveCenter(rect().center());
    m_dialog->setGeometry(box);
}

bool DialogLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_dialog && event->type() == QEvent::LayoutRequest) place();
    return QWidget::eventFilter(watched, event);
}

void DialogLayer::resizeEvent(QResizeEvent*) { place(); }

void DialogLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::TesraTheme::lookup(this).scrim);
}

void DialogLayer::mousePressEvent(QMouseEvent* event) {
    // A press the dialog left unhandled bubbles up here; only one outside the dialog is a tap on the scrim.
    m_scrimPressed = !m_dialog || !m_dialog->geometry().contains(event->position().toPoint());
    event->accept();
}

void DialogLayer::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = m_scrimPressed && !(m_dialog && m_dialog->geometry().contains(event->position().toPoint()));
    m_scrimPressed = false;
    event->accept();
    if (tap && m_onScrimTap) m_onScrimTap();
}

void DialogLayer::keyPressEvent(QKeyEvent* event) {
    // An Enter a dialog's input left unhandled may have closed that dialog already; the window must not take it
    // for its own Enter (copy the selected row) once the slot is empty.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
    else
        event->ignore();
}

} // namespace tesra::ui
