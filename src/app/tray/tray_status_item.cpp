#include "app/tray/tray_status_item.h"

#include "widgets/shard_painter.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace tesra::app {

TrayStatusItem::TrayStatusItem(TrayWatch watch, QObject* parent) : StatusItem(parent), m_watch(std::move(watch)) {
    if (!m_watch.timers) m_watch.timers = &QtTimerSource::instance();
    if (!m_watch.available) m_watch.available = &QSystemTrayIcon::isSystemTrayAvailable;
}

TrayStatusItem::~TrayStatusItem() = default;

QIcon TrayStatusItem::trayIcon() {
    QIcon icon;
    for (const int size : {16, 18, 22, 24, 32, 36, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        widgets::shard::paint(painter, QSizeF(size, size), std::nullopt, true);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TrayStatusItem::showIcon() {
    if (tryShow() || m_waitForTray) return;
    m_waitForTray = m_watch.timers->repeating(m_watch.interval, [this] {
        if (tryShow()) m_waitForTray.reset();
    });
}

bool TrayStatusItem::tryShow() {
    if (!m_watch.available()) return false;
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>(trayIcon());
        connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // The context reason is the right press, whose menu the tray opens itself.
            if (reason == QSystemTrayIcon::Trigger) emit leftPressed();
        });
        if (m_menu) m_icon->setContextMenu(m_menu.get());
        if (!m_toolTip.isEmpty()) m_icon->setToolTip(m_toolTip);
    }
    m_icon->show();
    return true;
}

bool TrayStatusItem::iconShown() const { return m_icon && m_icon->isVisible(); }

void TrayStatusItem::setToolTip(const QString& text) {
    // Kept for an icon made later, when a tray comes.
    m_toolTip = text;
    if (m_icon) m_icon->setToolTip(text);
}

void TrayStatusItem::setMenu(const QList<MenuItem>& items) {
    // A new menu object each time: the tray may still show the old one. A click in the old menu is what asks
    // for the new one, and the old menu is still delivering that click when it is replaced, so it goes only
    // once control is back in the event loop.
    auto menu = std::make_unique<QMenu>();
    fill(*menu, items);
    if (m_icon) m_icon->setContextMenu(menu.get());
    if (m_menu) m_menu.release()->deleteLater();
    m_menu = std::move(menu);
}

void TrayStatusItem::fill(QMenu& menu, const QList<MenuItem>& items) {
    for (const MenuItem& item : items) {
        switch (item.type) {
        case MenuItem::Type::separator:
            menu.addSeparator();
            break;
        case MenuItem::Type::submenu:
            fill(*menu.addMenu(item.label), item.submenu);
            break;
        case MenuItem::Type::normal: {
            QAction* action = menu.addAction(item.label);
            action->setEnabled(!item.disabled);
            connect(action, &QAction::triggered, this, [this, key = item.key] { emit itemClicked(key); });
            break;
        }
        }
    }
}

void TrayStatusItem::remove() {
    m_waitForTray.reset();
    if (m_icon) m_icon->hide();
    m_icon.reset();
}

} // namespace tesra::app
