#pragma once

#include "app/tray/status_item.h"
#include "util/time/timer_source.h"

#include <QIcon>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace tesra::app {

// How the icon waits for a tray: a login can start Tesra before the desktop's panel, so the tray is looked for
// again every interval until one is there.
struct TrayWatch {
    TimerSource* timers = nullptr;   // the Qt timers when null
    std::function<bool()> available; // QSystemTrayIcon::isSystemTrayAvailable when empty
    std::chrono::milliseconds interval{2000};
};

// The status item as a system tray icon. Without a tray (a bare X server, some desktops) the icon waits for one
// silently; the hotkeys and a second start still open the window.
class TrayStatusItem final : public StatusItem {
    Q_OBJECT
public:
    explicit TrayStatusItem(TrayWatch watch = {}, QObject* parent = nullptr);
    ~TrayStatusItem() override;

    void showIcon() override;
    void setToolTip(const QString& text) override;
    void setMenu(const QList<MenuItem>& menu) override;
    void remove() override;

    // The menu the icon opens (null before the first setMenu).
    [[nodiscard]] QMenu* menu() const { return m_menu.get(); }
    // True once the icon is in a tray.
    [[nodiscard]] bool iconShown() const;

    // The mark drawn for the tray, at the sizes trays ask for.
    [[nodiscard]] static QIcon trayIcon();

private:
    void fill(QMenu& menu, const QList<MenuItem>& items);
    // Makes and shows the icon when a tray is there; false while there is none.
    bool tryShow();

    TrayWatch m_watch;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    QString m_toolTip;
    std::unique_ptr<TimerHandle> m_waitForTray;
};

} // namespace tesra::app
