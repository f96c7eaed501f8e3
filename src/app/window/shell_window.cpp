/*
 * Hosts one surface that fills the window, with a navigator stacked over it, and passes focus
 * changes and keys to callbacks that may be left empty. setSurface swaps the surface and
 * resizeEvent keeps it at full size, while the navigator follows the window through its own event
 * filter.
 */
#include "app/window/shell_window.h"

#include "app/window/shell_navigator.h"
#include "theme/tesra_theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace tesra::app {

ShellWindow::ShellWindow(bool translucent, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_theme(new theme::TesraTheme(this)), m_navigator(new ShellNavigator(this)) {
    setObjectName(QStringLiteral("shellWindow"));
    // Before the native window exists: the alpha channel is chosen when it is made, and kept when a change of
    // flags makes it anew.
    if (translucent) setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Tesra"));
    // Hidden tool windows must not end the application; it lives on in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    resize(kStartSize);
}

ShellWindow::~ShellWindow() = default;

void ShellWindow::setSurface(QWidget* surface) {
    if (surface == m_surface) return;
    if (m_surface) m_surface->hide();
    m_surface = surface;
    if (!surface) return;
    surface->setParent(this);
    surface->setGeometry(rect());
    surface->show();
    // A newly parented child lands on top of its siblings, so without this the surface would cover
    // the navigator's open pages and dialogs.
    surface->lower();
    // While a page or dialog is open it keeps the keyboard.
    if (isActiveWindow() && !m_navigator->canPop()) surface->setFocus(Qt::OtherFocusReason);
}

void ShellWindow::setAlwaysOnTop(bool onTop) {
    if (alwaysOnTop() == onTop) return;
    // Read before the flag changes, because setWindowFlag hides the window.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown) show();
}

bool ShellWindow::translucent() const { return testAttribute(Qt::WA_TranslucentBackground); }

void ShellWindow::setBackdrop(bool painted) {
    if (m_backdrop == painted) return;
    m_backdrop = painted;
    update();
}

bool ShellWindow::alwaysOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

bool ShellWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && onFocus) onFocus();
    if (event->type() == QEvent::WindowDeactivate && onBlur) onBlur();
    return QWidget::event(event);
}

void ShellWindow::keyPressEvent(QKeyEvent* event) {
    // A key that the callback declines, or that finds no callback, gets QWidget's default
    // handling.
    if (onKey && onKey(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void ShellWindow::paintEvent(QPaintEvent*) {
    if (backdrop()) QPainter(this).fillRect(rect(), m_theme->colors().background);
}

void ShellWindow::resizeEvent(QResizeEvent*) {
    if (m_surface) m_surface->setGeometry(rect());
}

} // namespace tesra::app
