#pragma once

#include "app/tray/status_menu.h"

#include <QObject>

namespace tesra::app {

// The application's icon in the desktop's tray, with its tooltip and menu. Every call may fail or do nothing (a
// desktop without a tray, a tray that went away); the shell ignores that and sets everything again next time.
class StatusItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows the icon (creating it when it is not shown).
    virtual void showIcon() = 0;
    virtual void setToolTip(const QString& text) = 0;
    // Replaces the whole menu.
    virtual void setMenu(const QList<MenuItem>& menu) = 0;
    // Removes the icon and its menu.
    virtual void remove() = 0;

signals:
    // A left press on the icon. A right press opens the menu without bringing the application forward.
    void leftPressed();
    void itemClicked(const QString& key);
};

} // namespace tesra::app
