/*
 * Tests the desktop notifier against a fake notification server that owns the real service name on
 * the session bus. A notification travels from the notifier to the server's Notify slot, which
 * records it and returns an id; the tests then emit signals carrying that id and watch which
 * callbacks run. Both ends work through the event loop, so results are waited for, not read at
 * once. The last test needs no bus and checks that posting is refused.
 */
#include "platform/linux/freedesktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::platform::linux_host {
namespace {

struct Posted {
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
};

// A notification server on its own bus connection: every call and signal crosses the session's bus daemon.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationServer(const QDBusConnection& bus) : m_bus(bus) {}

    QList<Posted> posted;

    void emitSignal(const QString& name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(FreedesktopNotifier::kPath),
                                                         QString::fromLatin1(FreedesktopNotifier::kService), name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

public Q_SLOTS:
    // Qt derives the D-Bus signature from these parameter types, so the unused ones must stay for
    // calls to match.
    uint Notify(const QString& appName, uint /*replacesId*/, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& /*hints*/, int /*timeout*/) {
        posted.append({appName, summary, body, actions});
        // The size is taken after the append, so the first id is 41. The fixture's post() works
        // out the same number on its own: change the 40 in both places.
        return uint(posted.size()) + 40;
    }

private:
    QDBusConnection m_bus;
};

class FreedesktopNotifierTest : public testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
        // Fails when another process, such as a desktop's own notification server, already holds
        // the name.
        ASSERT_TRUE(bus.registerService(QString::fromLatin1(FreedesktopNotifier::kService)));
        ASSERT_TRUE(bus.registerObject(QString::fromLatin1(FreedesktopNotifier::kPath), &server,
                                       QDBusConnection::ExportAllSlots));
    }
    // Frees the connection name. Otherwise the next test's connectToBus would be handed this same
    // connection instead of a new one.
    void TearDown() override { QDBusConnection::disconnectFromBus(kServerConnection); }

    // Shows one notification and waits until the server has its id back.
    uint post(std::function<void()> onClick) {
        // Read before showing, so the wait also holds when earlier notifications are still
        // pending.
        const qsizetype before = notifier.pendingCount();
        EXPECT_TRUE(notifier.show(actionableNotification(
            QStringLiteral("Tesra reminders"), QStringLiteral("You have 2 reminders due."), std::move(onClick))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return notifier.pendingCount() == before + 1; }, 5000));
        return uint(server.posted.size()) + 40;
    }

    static inline const QString kServerConnection = QStringLiteral("fake-notification-server");
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kServerConnection);
    FakeNotificationServer server{bus};
    FreedesktopNotifier notifier;
};

TEST_F(FreedesktopNotifierTest, PostsTitleBodyAndActions) {
    post([] {});
    ASSERT_EQ(server.posted.size(), 1);
    EXPECT_EQ(server.posted[0].appName, QStringLiteral("Tesra"));
    EXPECT_EQ(server.posted[0].summary, QStringLiteral("Tesra reminders"));
    EXPECT_EQ(server.posted[0].body, QStringLiteral("You have 2 reminders due."));
    // The list alternates key and label; a click signal carries the key. The extra parentheses
    // keep the macro from splitting the braces at their commas.
    EXPECT_EQ(server.posted[0].actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open"),
                                                     QStringLiteral("action-0"), QStringLiteral("Open")}));
}

TEST_F(FreedesktopNotifierTest, BodyOrActionClickRunsTheCallbackOnce) {
    for (const char* key : {"default", "action-0"}) {
        SCOPED_TRACE(key);
        int clicks = 0;
        // Each pass posts twice to the same server, so the ids are 41 and 42 for "default", then
        // 43 and 44 for "action-0".
        const uint id = post([&] { ++clicks; });
        server.emitSignal(QStringLiteral("ActionInvoked"), {id, QString::fromLatin1(key)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 5000));

        // A repeated click arrives before the next notification's click, which the server sends after it.
        server.emitSignal(QStringLiteral("ActionInvoked"), {id, QString::fromLatin1(key)});
        bool marker = false;
        const uint next = post([&] { marker = true; });
        server.emitSignal(QStringLiteral("ActionInvoked"), {next, QStringLiteral("default")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return marker; }, 5000));
        EXPECT_EQ(clicks, 1);
    }
}

TEST_F(FreedesktopNotifierTest, ClosedNotificationForgetsItsCallback) {
    int clicks = 0;
    const uint id = post([&] { ++clicks; });
    // Both arguments must be unsigned: a plain 2 would be sent as a signed integer and change the
    // signal's signature.
    server.emitSignal(QStringLiteral("NotificationClosed"), {id, uint(2)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.pendingCount() == 0; }, 5000));
    server.emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    // That a callback does not run cannot be waited for. The second click is sent after the late
    // one on the same connection, so once the marker is set the late click has already been
    // delivered.
    bool marker = false;
    const uint next = post([&] { marker = true; });
    server.emitSignal(QStringLiteral("ActionInvoked"), {next, QStringLiteral("default")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return marker; }, 5000));
    EXPECT_EQ(clicks, 0);
}

TEST(FreedesktopNotifierWithoutBus, RefusesToPost) {
    // Naming a connection that was never opened gives a disconnected one, so this runs without the
    // fixture and its skip.
    FreedesktopNotifier notifier(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_FALSE(notifier.show(actionableNotification(QStringLiteral("t"), QStringLiteral("b"), [] {})));
}

} // namespace
} // namespace tesra::platform::linux_host

#include "freedesktop_notifier_test.moc"
