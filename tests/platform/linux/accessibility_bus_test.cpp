#include "platform/linux/accessibility_bus.h"

#include "support/temp_dir.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::platform::linux_host {
namespace {

// The lines the Linux host logs while a test runs.
class HostLog {
public:
    HostLog() {
        s_lines.clear();
        m_before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (context.category && QByteArray(context.category) == "tesra.linux") s_lines.append(text);
        });
    }
    ~HostLog() { qInstallMessageHandler(m_before); }
    HostLog(const HostLog&) = delete;
    HostLog& operator=(const HostLog&) = delete;

    [[nodiscard]] static QStringList lines() { return s_lines; }

private:
    inline static QStringList s_lines;
    QtMessageHandler m_before;
};

// An accessibility bus as a desktop session runs one: a D-Bus daemon of its own, named to applications by the
// AT_SPI_BUS_ADDRESS its session sets.
class OwnBus {
public:
    explicit OwnBus(const QString& socket) : m_address(QStringLiteral("unix:path=") + socket) {
        qputenv("AT_SPI_BUS_ADDRESS", m_address.toUtf8());
    }
    ~OwnBus() {
        stop();
        qunsetenv("AT_SPI_BUS_ADDRESS");
    }
    OwnBus(const OwnBus&) = delete;
    OwnBus& operator=(const OwnBus&) = delete;

    bool start() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                        QStringLiteral("--address=") + m_address});
        // It prints its address once it listens.
        return m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(10'000);
    }
    void stop() {
        if (m_daemon.state() == QProcess::NotRunning) return;
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

private:
    QString m_address;
    QProcess m_daemon;
};

// Without the bus every copy and summon asks for it again; the log says so once, and again only when the bus has
// come and gone.
TEST(AccessibilityBus, SaysOnceThatThereIsNoBusAndAgainOnlyWhenItComesOrGoes) {
    test::TempDir dir;
    OwnBus own(dir.file(QStringLiteral("a11y-bus")));
    HostLog log;
    AccessibilityBus bus;
    const auto ask = [&bus] { return bus.connection(QDeadlineTimer(2000)).has_value(); };

    for (int copy = 0; copy < 5; ++copy)
        EXPECT_FALSE(ask());
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();

    ASSERT_TRUE(own.start());
    ASSERT_TRUE(ask());
    ASSERT_TRUE(ask());
    EXPECT_EQ(log.lines().size(), 2) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines().value(1).contains(QStringLiteral("joined"))) << "the bus came";

    own.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ask(); }, 10'000));
    for (int copy = 0; copy < 5; ++copy)
        EXPECT_FALSE(ask());
    EXPECT_EQ(log.lines().size(), 3) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines().value(2).contains(QStringLiteral("accessibility bus"))) << "the bus went";
}

} // namespace
} // namespace tesra::platform::linux_host
