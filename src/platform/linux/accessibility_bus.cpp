#include "platform/linux/accessibility_bus.h"

#include "platform/linux/x11_session.h"

#include <QDBusMessage>

#include <chrono>

namespace tesra::platform::linux_host {
namespace {

// The bus's address, or why there is none.
struct Address {
    std::optional<QString> address;
    QString missing;
};

Address busAddress(QDeadlineTimer deadline) {
    // Set by the session for programs started inside it, as the toolkits read it too.
    const QString fromEnvironment = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!fromEnvironment.isEmpty()) return {fromEnvironment, {}};
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return {std::nullopt, QStringLiteral("no session bus")};
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const auto left = int(deadline.remainingTime());
    if (left <= 0) return {};
    const QDBusMessage reply = session.call(call, QDBus::Block, left);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {std::nullopt, reply.errorMessage()};
    const QString address = reply.arguments().first().toString();
    if (address.isEmpty()) return {std::nullopt, QStringLiteral("org.a11y.Bus named no address")};
    return {address, {}};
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
    const Address found = busAddress(deadline);
    if (!found.address) {
        // Out of time before an answer says nothing about the bus.
        if (!found.missing.isEmpty()) reportMissing(QStringLiteral("no accessibility bus: ") + found.missing);
        return std::nullopt;
    }
    QDBusConnection bus =
        QDBusConnection::connectToBus(*found.address, QStringLiteral("tesra-accessibility-%1").arg(++m_attempts));
    if (!bus.isConnected()) {
        reportMissing(QStringLiteral("cannot join the accessibility bus: ") + bus.lastError().message());
        QDBusConnection::disconnectFromBus(bus.name());
        return std::nullopt;
    }
    if (m_joined == false) qCInfo(lcLinuxHost) << "joined the accessibility bus";
    m_joined = true;
    m_connection = bus;
    return m_connection;
}

void AccessibilityBus::reportMissing(const QString& why) {
    // Asked on every copy and summon: said once, and again only after the bus came and went.
    if (m_joined == false) return;
    qCInfo(lcLinuxHost).noquote() << why;
    m_joined = false;
}

} // namespace tesra::platform::linux_host
