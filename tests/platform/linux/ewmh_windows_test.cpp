/*
 * Checks which application the host reports for the windows on a real desktop with a window
 * manager. A peer window plays another program; the tests wait until it is active, then ask
 * ForegroundApp, whose questions reach LinuxHost through the channel registry. Activation happens
 * some time after a window is shown, so frontmostApp is polled before anything else is compared.
 * The last test needs no desktop and feeds raw WM_CLASS bytes to the parser.
 */
#include "platform/linux/ewmh_windows.h"

#include "peer_window.h"
#include "platform/apps/app_keys.h"
#include "platform/apps/foreground_app.h"
#include "platform/channel/channel_registry.h"
#include "platform/linux/linux_host.h"
#include "support/coro.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace tesra::platform::linux_host {
namespace {

// For failure messages: which application the window manager named as active.
std::string describe(const std::optional<AppRecord>& app) { return app ? app->bundleId.toStdString() : "none"; }

class EwmhWindowsTest : public testing::Test {
protected:
    // Relies on the declaration order below: folder and registry exist before the host that uses
    // them.
    EwmhWindowsTest() : host(channels, LinuxHostOptions{.autostartFolder = dir.path()}) {}

    bool waitForFrontmost(const QString& bundleId) {
        return QTest::qWaitFor(
            [&] {
                // Asked again on every poll, because the window manager may still be moving the
                // focus.
                const auto app = test::await(apps.frontmostApp());
                return app && app->bundleId == bundleId;
            },
            10'000);
    }

    test::TempDir dir;
    ChannelRegistry channels;
    LinuxHost host;
    ForegroundApp apps{channels};
};

TEST_F(EwmhWindowsTest, ReportsTheActiveWindowsApplication) {
    test::PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    ASSERT_TRUE(waitForFrontmost(QStringLiteral("peer-editor")))
        << "frontmost: " << describe(test::await(apps.frontmostApp())) << "; peer: " << peer.transcript().toStdString();
    EXPECT_EQ(test::await(apps.frontmostApp()),
              (AppRecord{.bundleId = QStringLiteral("peer-editor"), .name = QString::fromLatin1(test::kPeerClass)}));
    // The key is a reduced form of the id: "peer-editor" loses its hyphen.
    EXPECT_EQ(test::await(apps.foregroundAppKey()), QStringLiteral("peereditor"));

    // Our own window in front is this application, which has no key of its own.
    QWidget own;
    host.setWindow(&own);
    own.show();
    own.activateWindow();
    ASSERT_TRUE(waitForFrontmost(QString::fromLatin1(kOwnBundleId)))
        << "frontmost: " << describe(test::await(apps.frontmostApp()));
    EXPECT_EQ(test::await(apps.foregroundAppKey()), std::nullopt);

    const auto running = test::await(apps.runningMacApps());
    // The peer is no longer in front but still has its window, so it must stay in the list.
    EXPECT_TRUE(running.contains(
        AppRecord{.bundleId = QStringLiteral("peer-editor"), .name = QString::fromLatin1(test::kPeerClass)}));
    // Counted, not just looked for: this application may appear only once.
    EXPECT_EQ(running.count(AppRecord{.bundleId = QString::fromLatin1(kOwnBundleId), .name = QStringLiteral("Tesra")}),
              1);
    EXPECT_TRUE(
        test::await(apps.runningApps())
            .contains(RunningApp{.key = QStringLiteral("peereditor"), .title = QString::fromLatin1(test::kPeerClass)}));
}

// Does without the fixture, whose host would be built before the test body could write the entry.
TEST(EwmhWindowsEntries, NamesTheWindowByItsDesktopEntry) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile entry(folder + QStringLiteral("/org.example.PeerEditor.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // StartupWMClass ties the entry to the peer's window; the file name supplies the id and Name
    // the title to show.
    entry.write("[Desktop Entry]\nType=Application\nName=Peer Editor\nStartupWMClass=Peer-Editor\n");
    entry.close();
    // The folder is the user's real applications folder, not a temporary one. The guard also runs
    // when an ASSERT leaves the test early; an entry left behind would rename the peer for the
    // other tests, which expect "peer-editor".
    const auto cleanUp = qScopeGuard([&] { entry.remove(); });

    test::TempDir dir;
    ChannelRegistry channels;
    LinuxHost host(channels, LinuxHostOptions{.autostartFolder = dir.path()});
    ForegroundApp apps(channels);
    test::PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    const AppRecord want{.bundleId = QStringLiteral("org.example.PeerEditor"), .name = QStringLiteral("Peer Editor")};
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::await(apps.frontmostApp()) == want; }, 10'000))
        << "frontmost: " << describe(test::await(apps.frontmostApp())) << "; peer: " << peer.transcript().toStdString();
    // The same key as without a desktop entry, although the id is now org.example.PeerEditor: what
    // is stored under a key stays valid either way.
    EXPECT_EQ(test::await(apps.foregroundAppKey()), QStringLiteral("peereditor"));
}

// A window whose application publishes nothing on the accessibility bus has no caret to tell, and its copies keep
// the window's title alone.
TEST_F(EwmhWindowsTest, WindowWithoutAccessibilityGivesItsTitleOnly) {
    test::PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    ASSERT_TRUE(waitForFrontmost(QStringLiteral("peer-editor")))
        << "frontmost: " << describe(test::await(apps.frontmostApp())) << "; peer: " << peer.transcript().toStdString();
    EXPECT_EQ(test::await(apps.caretScreenPoint()), std::nullopt);
    // Asked without the capture's time limit: what is checked is the answer, which a loaded test machine may give
    // later than a capture would wait for it.
    EXPECT_EQ(test::await(apps.copyContext(QStringLiteral("copied"))),
              (models::CopyContext{.title = QStringLiteral("tesra peer")}));
}

TEST(AppFromWmClass, NamesTheClassAndFallsBackToTheInstance) {
    struct Case {
        QByteArray wmClass;
        std::optional<WindowApp> app;
    };
    // WM_CLASS holds instance and class, each ended by a zero byte. The lengths are given because
    // a plain C string would stop at the first zero: "navigator" and "Firefox" with their ends
    // make 10 + 8 = 18. The id is the class in lower case and the name keeps its spelling; an
    // empty class falls back to the instance, and two empty names give no application.
    const Case cases[] = {
        {QByteArray("navigator\0Firefox\0", 18), WindowApp{QStringLiteral("firefox"), QStringLiteral("Firefox")}},
        {QByteArray("gedit\0\0", 7), WindowApp{QStringLiteral("gedit"), QStringLiteral("gedit")}},
        {QByteArray("\0\0", 2), std::nullopt},
        {QByteArray(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wmClass.toStdString());
        EXPECT_EQ(appFromWmClass(c.wmClass), c.app);
    }
}

} // namespace
} // namespace tesra::platform::linux_host
