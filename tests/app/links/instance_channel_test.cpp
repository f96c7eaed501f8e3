#include "app/links/instance_channel.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

namespace tesra::app {
namespace {

// A second start blocks while it hands over, so it runs on a thread of its own here while the first one's
// event loop answers.
std::future<bool> handOverLater(const QString& socket, const QStringList& arguments) {
    return std::async(std::launch::async, [=] { return InstanceChannel::handOver(socket, arguments); });
}

bool waitFor(std::future<bool>& result) {
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10'000));
    return result.get();
}

TEST(InstanceChannel, OneSocketPerDataFolderInTheRuntimeFolder) {
    const QString a = InstanceChannel::socketPathFor(QStringLiteral("/home/u/.local/share/tesra"), "/run/user/1");
    EXPECT_TRUE(a.startsWith(QStringLiteral("/run/user/1/tesra-")));
    EXPECT_LT(a.size(), 100);
    EXPECT_EQ(a, InstanceChannel::socketPathFor(QStringLiteral("/home/u/.local/share/tesra/"), "/run/user/1"));
    EXPECT_NE(a, InstanceChannel::socketPathFor(QStringLiteral("/home/u/other"), "/run/user/1"));
}

// A folder named through a symbolic link, or through a linked parent (also before the folder itself exists), is
// the same folder and has the same socket.
TEST(InstanceChannel, EveryNameOfOneFolderGivesOneSocket) {
    test::TempDir dir;
    const QString real = dir.file(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/data")));
    ASSERT_TRUE(QFile::link(real + QStringLiteral("/data"), dir.file(QStringLiteral("data-link"))));
    ASSERT_TRUE(QFile::link(real, dir.file(QStringLiteral("parent-link"))));
    const auto socketOf = [&](const QString& path) { return InstanceChannel::socketPathFor(path, "/run/user/1"); };
    const QString data = socketOf(real + QStringLiteral("/data"));
    for (const QString& name : {dir.file(QStringLiteral("data-link")), dir.file(QStringLiteral("parent-link/data")),
                                dir.file(QStringLiteral("parent-link/../real/data/"))}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(socketOf(name), data);
    }
    EXPECT_EQ(socketOf(dir.file(QStringLiteral("parent-link/not-yet/made"))),
              socketOf(real + QStringLiteral("/not-yet/made")));
}

// A request the running application would refuse is known before it is sent.
TEST(InstanceChannel, OnlyArgumentsUnderTheRequestLimitFit) {
    const QString link = QStringLiteral("tesra://open/");
    const qsizetype room = InstanceChannel::kMaxRequestBytes - 8; // the array's brackets, quotes and line end
    EXPECT_TRUE(InstanceChannel::fits({}));
    EXPECT_TRUE(InstanceChannel::fits({link + QString(room - link.size() - 1, u'x')}));
    EXPECT_FALSE(InstanceChannel::fits({link + QString(InstanceChannel::kMaxRequestBytes, u'x')}));
    // Counted in bytes as sent, not in letters.
    EXPECT_FALSE(InstanceChannel::fits({link + QString(room / 2, u'\u00e9')}));
}

TEST(InstanceChannel, ASecondStartHandsItsArgumentsToTheFirst) {
    test::TempDir dir;
    const QString socket = InstanceChannel::socketPathFor(dir.path(), InstanceChannel::runtimeDir());
    EXPECT_FALSE(InstanceChannel::handOver(socket, {}, 500)); // nobody listens yet

    InstanceChannel first;
    ASSERT_TRUE(first.listen(socket));
    // Only the owner may connect.
    EXPECT_EQ(QFileInfo(socket).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
    QSignalSpy received(&first, &InstanceChannel::received);
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("tesra://open")},
                                         QStringList{QStringLiteral("--x"), "caf\u00e9"}}) {
        auto result = handOverLater(socket, arguments);
        EXPECT_TRUE(waitFor(result));
        ASSERT_FALSE(received.isEmpty());
        EXPECT_EQ(received.takeFirst().at(0).toStringList(), arguments);
    }
    // A second listener on the same folder is refused while the first runs.
    InstanceChannel second;
    EXPECT_FALSE(second.listen(socket));
}

TEST(InstanceChannel, ASocketLeftByAnEndedProcessIsTakenOver) {
    test::TempDir dir;
    const QString socket = InstanceChannel::socketPathFor(dir.path(), InstanceChannel::runtimeDir());
    {
        InstanceChannel ended;
        ASSERT_TRUE(ended.listen(socket));
    }
    // What a crash leaves behind: the file without a listener.
    QFile(socket).open(QIODevice::WriteOnly);
    InstanceChannel next;
    EXPECT_TRUE(next.listen(socket));
}

TEST(InstanceChannel, MalformedOrOversizedRequestsAreDropped) {
    test::TempDir dir;
    const QString socket = InstanceChannel::socketPathFor(dir.path(), InstanceChannel::runtimeDir());
    InstanceChannel channel;
    ASSERT_TRUE(channel.listen(socket));
    QSignalSpy received(&channel, &InstanceChannel::received);
    for (const QByteArray& request : {QByteArray("{\"not\":\"an array\"}\n"), QByteArray("[1, 2]\n"),
                                      QByteArray(InstanceChannel::kMaxRequestBytes + 10, 'x')}) {
        QLocalSocket client;
        client.connectToServer(socket);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(request);
        client.flush();
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 10'000));
    }
    EXPECT_TRUE(received.isEmpty());
}

} // namespace
} // namespace tesra::app
