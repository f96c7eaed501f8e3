#pragma once

#include "app/tray/status_item.h"

#include <QIcon>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace tesra::app {

// The status item as a system tray icon. Without a tray (a bare X server, some desktops) the icon is skipped
// silently; the hotkeys and a second start still open the window.
class TrayStatusItem final : public StatusItem {
    Q_OBJECT
public:
    explicit TrayStatusItem(QObject* parent = nullptr);
    ~TrayStatusItem() override;

    void showIcon() override;
    void setToolTip(const QString& text) override;
    void setMenu(const QList<MenuItem>& menu) override;
    void remove() override;

    // The mark drawn for the tray, at the sizes trays ask for.
    [[nodiscard]] static QIcon trayIcon();

private:
    void fill(QMenu& menu, const QList<MenuItem>& items);

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
};

} // namespace tesra::app
