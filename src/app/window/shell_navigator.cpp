#include "app/window/shell_navigator.h"

#include "theme/tesra_theme.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace tesra::app {

ShellNavigator::ShellNavigator(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("navigator"));
    window->installEventFilter(this);
    hide();
}

void ShellNavigator::pushPage(QWidget* route) { push(route, false); }

void ShellNavigator::pushDialog(QWidget* dialog) { push(dialog, true); }

void ShellNavigator::push(QWidget* route, bool dialog) {
    route->setParent(this);
    // A dialog that changes what it shows (the connect dialog's chooser and form) asks for a new size.
    if (dialog) route->installEventFilter(this);
    m_routes.append({route, dialog});
    sync();
    route->show();
    route->raise();
    route->setFocus(Qt::OtherFocusReason);
    emit routesChanged();
}

void ShellNavigator::pop() {
    if (m_routes.isEmpty()) return;
    const Route route = m_routes.takeLast();
    if (route.widget) route.widget->deleteLater();
    sync();
    emit routesChanged();
    emit routeClosed(route.widget);
}

void ShellNavigator::popAll() {
    while (canPop())
        pop();
}

void ShellNavigator::close(QWidget* route) {
    if (!route || m_routes.removeIf([route](const Route& r) { return r.widget == route; }) == 0) return;
    route->deleteLater();
    sync();
    emit routesChanged();
    emit routeClosed(route);
}

int ShellNavigator::depth() const {
    return int(
        std::count_if(m_routes.begin(), m_routes.end(), [](const Route& route) { return !route.widget.isNull(); }));
}

QWidget* ShellNavigator::top() const { return m_routes.isEmpty() ? nullptr : m_routes.last().widget.data(); }

void ShellNavigator::sync() {
    // A route deleted from outside is gone from the stack too.
    m_routes.removeIf([](const Route& route) { return !route.widget; });
    setVisible(!m_routes.isEmpty());
    if (isVisible()) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    placeAll();
    update();
}

void ShellNavigator::placeAll() {
    for (const Route& route : m_routes) {
        if (!route.widget) continue;
        if (!route.dialog) {
            route.widget->setGeometry(rect());
            continue;
        }
        const QRect room = rect().adjusted(kDialogMargin, kDialogMargin, -kDialogMargin, -kDialogMargin);
        QSize size = route.widget->sizeHint().boundedTo(room.size());
        // A sentence that wraps (a failed connect's) is as tall as the dialog's width makes it: the width it
        // gets, which a dialog of a fixed width holds whatever its hint.
        size.setWidth(std::min(
            {std::max(size.width(), route.widget->minimumWidth()), route.widget->maximumWidth(), room.width()}));
        if (route.widget->hasHeightForWidth())
            size.setHeight(std::min(room.height(), route.widget->heightForWidth(size.width())));
        size = size.expandedTo(route.widget->minimumSizeHint().boundedTo(room.size()));
        route.widget->setGeometry(QRect(room.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
}

void ShellNavigator::resizeEvent(QResizeEvent*) { placeAll(); }

bool ShellNavigator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    if (event->type() == QEvent::LayoutRequest && watched->parent() == this) placeAll();
    return QWidget::eventFilter(watched, event);
}

void ShellNavigator::paintEvent(QPaintEvent*) {
    // A scrim under the top dialog; a page paints itself.
    if (m_routes.isEmpty() || !m_routes.last().dialog) return;
    QPainter(this).fillRect(rect(), theme::TesraTheme::lookup(this).scrim);
}

} // namespace tesra::app
