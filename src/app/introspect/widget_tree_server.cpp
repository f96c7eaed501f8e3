#include "app/introspect/widget_tree_server.h"

#include "ui/rows/result_row.h"
#include "ui/settings/settings_blocks.h"
#include "widgets/ghost_button.h"
#include "widgets/settings_toggle.h"
#include "widgets/text_label.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace tesra::app {

namespace {

QJsonArray rectJson(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QRect globalRect(const QWidget& widget) { return {widget.mapToGlobal(QPoint(0, 0)), widget.size()}; }

// What the widget says to a reader: its text for the controls that have one, the titles of a painted row.
QString textOf(const QWidget& widget) {
    if (const auto* label = qobject_cast<const widgets::TextLabel*>(&widget)) return label->text();
    if (const auto* button = qobject_cast<const widgets::GhostButton*>(&widget)) return button->options().label;
    if (const auto* row = qobject_cast<const ui::ResultRow*>(&widget)) return row->titleLines().join(u'\n');
    if (const auto* status = qobject_cast<const ui::settings::StatusLine*>(&widget)) return status->text();
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
    // A masked field says nothing of what was typed.
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget))
        return field->echoMode() == QLineEdit::Normal ? field->text() : QString(field->text().size(), u'*');
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(&widget)) return edit->toPlainText();
    if (const auto* edit = qobject_cast<const QTextEdit*>(&widget)) return edit->toPlainText();
    if (const auto* box = qobject_cast<const QComboBox*>(&widget)) return box->currentText();
    return {};
}

// The least height that shows the whole widget at its current width: the wrapped text's height where it wraps, else
// its minimum size hint when it may shrink, else its size hint.
int neededHeight(const QWidget& widget) {
    if (widget.hasHeightForWidth()) return widget.heightForWidth(widget.width());
    const bool shrinks = widget.sizePolicy().verticalPolicy() & QSizePolicy::ShrinkFlag;
    const QSize least = shrinks && widget.minimumSizeHint().isValid() ? widget.minimumSizeHint() : widget.sizeHint();
    return std::max(least.height(), widget.minimumHeight());
}

QJsonObject widgetJson(const QWidget& widget, bool scrolled) {
    QJsonObject out{{QStringLiteral("class"), QString::fromLatin1(widget.metaObject()->className())},
                    {QStringLiteral("name"), widget.objectName()},
                    {QStringLiteral("rect"), rectJson(globalRect(widget))}};
    if (const QString text = textOf(widget); !text.isEmpty()) out.insert(QStringLiteral("text"), text);
    const QString tip = widget.toolTip().isEmpty() ? widget.accessibleName() : widget.toolTip();
    if (!tip.isEmpty()) out.insert(QStringLiteral("tip"), tip);
    if (const auto* button = qobject_cast<const widgets::GhostButton*>(&widget); button && out.value("tip").isNull())
        if (!button->options().tooltip.isEmpty()) out.insert(QStringLiteral("tip"), button->options().tooltip);
    if (const auto* toggle = qobject_cast<const widgets::SettingsToggle*>(&widget))
        out.insert(QStringLiteral("checked"), toggle->value());
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget); button && button->isCheckable())
        out.insert(QStringLiteral("checked"), button->isChecked());
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(&widget))
        out.insert(QStringLiteral("value"), slider->value());
    if (const auto* row = qobject_cast<const ui::ResultRow*>(&widget)) {
        out.insert(QStringLiteral("uid"), row->fields().item.uid);
        out.insert(QStringLiteral("selected"), row->fields().selected);
        out.insert(QStringLiteral("checked"), row->fields().multiSelected);
    }
    // The named widgets it sits in, outermost first, so a test can tell which part of a screen it belongs to.
    QStringList path;
    for (const QWidget* w = widget.parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (!w->objectName().isEmpty()) path.prepend(w->objectName());
    if (!path.isEmpty()) out.insert(QStringLiteral("path"), path.join(u'/'));
    if (scrolled) out.insert(QStringLiteral("scrolled"), true);
    // A child reaching past its parent is cut off there, whatever room the window has.
    if (const QWidget* parent = widget.parentWidget();
        parent && !scrolled && !widget.isWindow() && !parent->rect().contains(widget.geometry()))
        out.insert(QStringLiteral("outsideParent"), true);
    // Any shorter and its text or frame is clipped, or runs into the widget below.
    if (const int needs = neededHeight(widget); needs > widget.height()) out.insert(QStringLiteral("needs"), needs);
    if (!widget.isEnabled()) out.insert(QStringLiteral("disabled"), true);
    if (widget.hasFocus()) out.insert(QStringLiteral("focus"), true);
    return out;
}

// True for a widget laid out inside a scrolled view's viewport: it may reach past the window, and the view clips it.
bool insideScrolledView(const QWidget& widget, const QWidget& window) {
    for (const QWidget* w = widget.parentWidget(); w && w != &window; w = w->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
            area && area->viewport() == w)
            return true;
    return false;
}

QJsonObject windowJson(QWidget& window) {
    QJsonArray widgets;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        // Child windows (dialogs, menus) are listed as windows of their own.
        if (!child->isVisible() || child->window() != &window) continue;
        widgets.append(widgetJson(*child, insideScrolledView(*child, window)));
    }
    QJsonObject out{{QStringLiteral("class"), QString::fromLatin1(window.metaObject()->className())},
                    {QStringLiteral("name"), window.objectName()},
                    {QStringLiteral("title"), window.windowTitle()},
                    {QStringLiteral("winId"), QString::number(window.winId())},
                    {QStringLiteral("rect"), rectJson(window.geometry())},
                    {QStringLiteral("active"), window.isActiveWindow()},
                    {QStringLiteral("modal"), window.isModal()},
                    {QStringLiteral("onTop"), window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)},
                    {QStringLiteral("widgets"), widgets}};
    if (const auto* menu = qobject_cast<QMenu*>(&window)) {
        QJsonArray actions;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            QJsonObject a{
                {QStringLiteral("text"), action->text()},
                {QStringLiteral("rect"), rectJson(QRect(menu->mapToGlobal(menu->actionGeometry(action).topLeft()),
                                                        menu->actionGeometry(action).size()))},
                {QStringLiteral("menu"), action->menu() != nullptr}};
            if (!action->isEnabled()) a.insert(QStringLiteral("disabled"), true);
            if (action->isCheckable()) a.insert(QStringLiteral("checked"), action->isChecked());
            actions.append(a);
        }
        out.insert(QStringLiteral("actions"), actions);
    }
    return out;
}

} // namespace

std::unique_ptr<WidgetTreeServer> WidgetTreeServer::fromEnvironment() {
    const QString path = qEnvironmentVariable(kVariable);
    if (path.isEmpty()) return nullptr;
    auto server = std::make_unique<WidgetTreeServer>(path);
    if (!server->isListening()) {
        qWarning().noquote() << "introspection: cannot listen on" << path;
        return nullptr;
    }
    return server;
}

WidgetTreeServer::WidgetTreeServer(const QString& socketPath) : m_server(new QLocalServer(this)) {
    QLocalServer::removeServer(socketPath);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(socketPath);
    connect(m_server, &QLocalServer::newConnection, this, &WidgetTreeServer::answer);
}

WidgetTreeServer::~WidgetTreeServer() = default;

bool WidgetTreeServer::isListening() const { return m_server->isListening(); }

QByteArray WidgetTreeServer::snapshot() {
    // Pending layouts run first, a few rounds deep since a layout may post one for its parent: the tree then holds
    // the geometry the next paint shows, not one taken between a content change and its relayout.
    for (int depth = 0; depth < 4; ++depth)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QJsonArray windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) windows.append(windowJson(*window));
    QJsonObject out{{QStringLiteral("windows"), windows}};
    if (const QWidget* focus = QApplication::focusWidget())
        out.insert(QStringLiteral("focus"),
                   QString::fromLatin1(focus->metaObject()->className()) + u'#' + focus->objectName());
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

void WidgetTreeServer::answer() {
    // The tree is taken when asked, so the answer never lags what is on screen; no request needs reading.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(snapshot());
        socket->disconnectFromServer();
    }
}

} // namespace tesra::app
