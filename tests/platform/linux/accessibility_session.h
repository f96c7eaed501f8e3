#pragma once

// The desktop's accessibility bus for one test: at-spi-bus-launcher started on this test's session bus, as a
// desktop session starts it at login, and ended with the test. Applications find it through the session bus's
// org.a11y.Bus and publish their widgets there.
#include "platform/linux/accessibility_bus.h"
#include "platform/linux/accessible_focus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

namespace tesra::test {

class AccessibilitySession {
public:
    AccessibilitySession() {
        // Where Debian puts it; another session's launcher may already serve this bus (a toolkit's question
        // starts one through D-Bus activation), and then that one is used.
        if (!registered()) m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {});
        // Asked for its address only once it has its name: a question before would start another launcher.
        m_ready = QTest::qWaitFor([] { return registered(); }, 10'000) && hasAddress();
    }
    ~AccessibilitySession() {
        if (m_launcher.state() == QProcess::NotRunning) return;
        m_launcher.terminate();
        if (!m_launcher.waitForFinished(5000)) m_launcher.kill();
        m_launcher.waitForFinished(5000);
    }
    AccessibilitySession(const AccessibilitySession&) = delete;
    AccessibilitySession& operator=(const AccessibilitySession&) = delete;

    // The bus answers with its address.
    [[nodiscard]] bool ready() const { return m_ready; }

    // Process `pid` has published its widgets and one of them has the focus: asked here as any reader would, so
    // a test knows the application is ready before it acts.
    static bool waitForFocusIn(qint64 pid) {
        platform::linux_host::AccessibilityBus bus;
        return QTest::qWaitFor(
            [&] {
                const QDeadlineTimer deadline(2000);
                const auto connection = bus.connection(deadline);
                return connection &&
                       platform::linux_host::AccessibleFocus(*connection, deadline).focusedIn(pid).has_value();
            },
            15'000);
    }

private:
    static bool registered() {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus"));
    }
    static bool hasAddress() {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, 2000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toString().isEmpty();
    }

    QProcess m_launcher;
    bool m_ready = false;
};

} // namespace tesra::test
