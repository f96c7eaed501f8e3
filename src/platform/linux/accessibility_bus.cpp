#include "platform/linux/accessibility_bus.h"

#include "platform/linux/x11_session.h"

#include <QDBusMessage>

#include <chrono>

namespace tesra::platform::linux_host {
namespace {

std::optional<QString> busAddress(QDeadlineTimer deadline) {
    // Set by the session for programs started inside it, as the toolkits read it too.
    const QString fromEnvironment = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return std::nullopt;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const auto left = int(deadline.remainingTime());
    if (left <= 0) return std::nullopt;
    const QDBusMessage reply = session.call(call, QDBus::Block, left);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCInfo(lcLinuxHost) << "no accessibility bus:" << reply.errorMessage();
        return std::nullopt;
    }
    const QString address = reply.arguments().first().toString();
    if (address.isEmpty()) return std::nullopt;
    return address;
}

} // namespace

AccessibilityBus::~AccessibilityBus() {
    if (m_connection) QDBusConnection::disconnectFromBus(m_connection->name());
}

std::optional<QDBusConnection> AccessibilityBus::connection(QDeadlineTimer deadline) {
    std::unique_lock lock(m_mutex, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(deadline.remainingTime()))) return std::nullopt;
    if (m_connection && m_connection->isConnected()) return m_connection;
    if (m_connection) {
        // The bus went (its launcher ended with the desktop session or was restarted): find it anew.
        QDBusConnection::disconnectFromBus(m_connection->name());
        m_connection.reset();
    }
    const auto address = busAddress(deadline);
    if (!address) return std::nullopt;
    QDBusConnection bus =
        QDBusConnection::connectToBus(*address, QStringLiteral("tesra-accessibility-%1").arg(++m_attempts));
    if (!bus.isConnected()) {
        qCInfo(lcLinuxHost) << "cannot join the accessibility bus:" << bus.lastError().message();
        QDBusConnection::disconnectFromBus(bus.name());
        return std::nullopt;
    }
    m_connection = bus;
    return m_connection;
}

} // namespace tesra::platform::linux_host
