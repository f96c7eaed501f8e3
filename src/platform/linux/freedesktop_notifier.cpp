/*
 * Posts notifications to the desktop's notification server over D-Bus and runs a callback when the
 * user clicks one. show sends the request without waiting; the server's reply brings the id under
 * which the callback is kept in m_pending. The signals connected in the constructor later take it
 * out again, on a click or on closing.
 */
#include "platform/linux/freedesktop_notifier.h"

#include "platform/linux/x11_session.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tesra::platform::linux_host {

// The buttons "Reply" and "Mute" give default, Open, action-0, Reply, action-1, Mute: a flat list
// of key and label pairs, as Notify expects.
QStringList notificationActions(const QStringList& buttons) {
    QStringList actions{QStringLiteral("default"), QStringLiteral("Open")};
    for (qsizetype i = 0; i < buttons.size(); ++i)
        actions << QStringLiteral("action-%1").arg(i) << buttons[i];
    return actions;
}

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    // Bound to the service's name, so only the notification server itself can report a click.
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    m_bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, service, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

bool FreedesktopNotifier::show(const DesktopNotification& notification) {
    if (!m_bus.isConnected()) return false;
    const QString service = QString::fromLatin1(kService);
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath), service, QStringLiteral("Notify"));
    // The id 0 asks for a new notification instead of replacing one, and the timeout -1 leaves the
    // duration to the server.
    call << QStringLiteral("Tesra") << uint(0) << QString() << notification.title << notification.body
         << notificationActions(notification.actions) << QVariantMap() << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Copied for the lambda, since the caller's notification may be gone when the reply arrives.
    auto onClick = notification.onClick;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, onClick](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            qCWarning(lcLinuxHost) << "notification refused:" << reply.error().message();
            return;
        }
        // A notification without a callback is not kept, so pendingCount leaves it out.
        if (onClick) m_pending.insert(reply.value(), onClick);
    });
    return true;
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString& /*actionKey*/) {
    // Taken out first: a callback that shows another notification must not see this one still pending.
    const auto callback = m_pending.take(id);
    // An id that is not pending gives an empty function, so its signal is ignored.
    if (callback) callback();
}

// After a click the entry is already gone and this does nothing.
void FreedesktopNotifier::onClosed(uint id, uint /*reason*/) { m_pending.remove(id); }

} // namespace tesra::platform::linux_host
