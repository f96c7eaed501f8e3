#pragma once

// A desktop's notification server on the session bus, for tests that must know what the program told the user:
// it answers "Notify" as a notification daemon does and keeps each title and body, in the order they came.
// Messages reach it while the test's event loop turns (QTest::qWait, the journeys' `eventually`).
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace tesra::test {

class NotificationServer : public QDBusVirtualObject {
public:
    struct Shown {
        QString title;
        QString body;
    };

    NotificationServer() = default;
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;
    ~NotificationServer() override {
        if (!m_started) return;
        m_bus.unregisterService(QString::fromLatin1(kService));
        m_bus.unregisterObject(QString::fromLatin1(kPath));
    }

    // False when the bus is missing or another server already holds the name.
    bool start() {
        if (!m_bus.isConnected()) return false;
        if (!m_bus.registerVirtualObject(QString::fromLatin1(kPath), this)) return false;
        m_started = true;
        return m_bus.registerService(QString::fromLatin1(kService));
    }

    [[nodiscard]] const QList<Shown>& shown() const { return m_shown; }
    [[nodiscard]] qsizetype count(const QString& title) const {
        return std::count_if(m_shown.begin(), m_shown.end(), [&](const Shown& s) { return s.title == title; });
    }
    [[nodiscard]] QString transcript() const {
        QStringList lines;
        for (const Shown& s : m_shown)
            lines << s.title + QStringLiteral(": ") + s.body;
        return lines.join(u'|');
    }

    QString introspect(const QString& /*path*/) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String(kService)) return false;
        const QString member = message.member();
        if (member == QLatin1String("Notify") && message.arguments().size() >= 5) {
            const QList<QVariant> args = message.arguments();
            m_shown.append({args.at(3).toString(), args.at(4).toString()});
            connection.send(message.createReply(QVariant::fromValue(uint(m_shown.size()))));
            return true;
        }
        if (member == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QStringList{QStringLiteral("body"), QStringLiteral("actions")}));
            return true;
        }
        if (member == QLatin1String("GetServerInformation")) {
            connection.send(message.createReply(QList<QVariant>{QStringLiteral("test"), QStringLiteral("tesra"),
                                                                QStringLiteral("1"), QStringLiteral("1.2")}));
            return true;
        }
        if (member == QLatin1String("CloseNotification")) {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

    QDBusConnection m_bus = QDBusConnection::sessionBus();
    bool m_started = false;
    QList<Shown> m_shown;
};

} // namespace tesra::test
