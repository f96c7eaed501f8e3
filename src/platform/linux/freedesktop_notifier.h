#pragma once

#include "platform/system/desktop_notification.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

namespace tesra::platform::linux_host {

// Desktop notifications over org.freedesktop.Notifications. Each notification offers the "default" action (a
// click on its body) and one action per button; any of them runs its onClick once, and a closed notification
// forgets its callback.
class FreedesktopNotifier final : public QObject, public DesktopNotifier {
    Q_OBJECT
public:
    static constexpr auto kService = "org.freedesktop.Notifications";
    static constexpr auto kPath = "/org/freedesktop/Notifications";

    explicit FreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // False when there is no session bus. The server's answer comes later; a refused post is only logged.
    bool show(const DesktopNotification& notification) override;

    // Notifications shown and not yet clicked or closed.
    [[nodiscard]] qsizetype pendingCount() const { return m_pending.size(); }

private:
    Q_SLOT void onActionInvoked(uint id, const QString& actionKey);
    Q_SLOT void onClosed(uint id, uint reason);

    QDBusConnection m_bus;
    QHash<uint, std::function<void()>> m_pending;
};

// The Notify action list: "default" for the body, then one key and label per button.
[[nodiscard]] QStringList notificationActions(const QStringList& buttons);

} // namespace tesra::platform::linux_host
