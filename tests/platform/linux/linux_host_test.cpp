#include "platform/linux/linux_host.h"

#include "platform/system/app_activation.h"
#include "support/coro.h"
#include "support/temp_dir.h"
#include "x11_peers.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tesra::platform::linux_host {
namespace {

class LinuxHostTest : public testing::Test {
protected:
    test::TempDir dir;
    ChannelRegistry channels;
    LinuxHost host{channels, LinuxHostOptions{.autostartFolder = dir.path(), .soundRoots = {dir.path()}}};
    AppActivation activation{channels};
    HostFeedback feedback{channels};
};

TEST_F(LinuxHostTest, ServesEveryChannel) {
    for (const char* channel : {"tesra/clipboard", "tesra/input", "tesra/frontmost", "tesra/activate",
                                "tesra/login_item", "tesra/sound", "tesra/native_toast"}) {
        EXPECT_TRUE(channels.hasHandler(QString::fromLatin1(channel))) << channel;
    }
    try {
        test::await(channels.invoke(QStringLiteral("tesra/clipboard"), QStringLiteral("noSuchMethod")));
        ADD_FAILURE() << "an unknown method must fail";
    } catch (const ChannelError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("unimplemented"));
    }
}

TEST_F(LinuxHostTest, PresentsActivatesAndDismissesItsWindow) {
    EXPECT_FALSE(test::await(activation.presentWindow(true))) << "no window yet: the shell falls back";
    EXPECT_FALSE(test::await(activation.dismissWindow()));

    QWidget window;
    window.resize(200, 100);
    host.setWindow(&window);
    ASSERT_TRUE(test::await(activation.presentWindow(true)));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 5000));
    test::await(activation.activateApp());
    ASSERT_TRUE(test::await(activation.dismissWindow()));
    EXPECT_FALSE(window.isVisible());
}

// The window hidden while it has the focus and presented again, over and over as a hotkey summons and dismisses
// it, takes the keys every time: Qt may miss the focus the server took from it at the hide, and must not then
// ignore the focus it gets back.
TEST_F(LinuxHostTest, WindowPresentedAgainAfterADismissTakesTheKeys) {
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.resize(200, 100);
    host.setWindow(&window);
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(test::await(activation.presentWindow(true)));
        // The server's focus on the window, whatever the window manager made of the request (a busy one may
        // refuse it): from then on the window must be the active one.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return test::xdotool({QStringLiteral("windowfocus"), QString::number(window.winId())});
            },
            10'000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 10'000))
            << "round " << round << ": the window has the focus but is not active";
        ASSERT_TRUE(test::await(activation.dismissWindow()));
        ASSERT_FALSE(window.isVisible());
    }
}

// The animated toast is the application's own window: until it gives one, the request fails and the shell posts its
// own notice; once given, the request shows it and says so.
TEST_F(LinuxHostTest, TheGemToastIsTheOneTheApplicationGives) {
    EXPECT_FALSE(test::await(feedback.showNativeGemToast()));
    int shown = 0;
    host.setGemToast([&] {
        ++shown;
        return true;
    });
    EXPECT_TRUE(test::await(feedback.showNativeGemToast()));
    EXPECT_EQ(shown, 1);
    host.setGemToast([] { return false; });
    EXPECT_FALSE(test::await(feedback.showNativeGemToast())) << "no screen to show it on";
}

TEST_F(LinuxHostTest, PromotionSoundPlaysTheBundledAssetWithTheDesktopPlayer) {
    EXPECT_FALSE(test::await(feedback.playPromotionSound())) << "no asset bundled";

    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("assets/sounds")));
    QFile wav(dir.file(QString::fromLatin1(PromotionSound::kAsset)));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write("RIFF");
    wav.close();

    // A stand-in player on PATH that records what it was asked to play.
    const QString bin = dir.file(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile player(bin + QStringLiteral("/paplay"));
    ASSERT_TRUE(player.open(QIODevice::WriteOnly));
    player.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1/played'\n").arg(dir.path()).toUtf8());
    player.close();
    player.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit());
    const bool played = test::await(feedback.playPromotionSound());
    qputenv("PATH", path);

    ASSERT_TRUE(played);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.file(QStringLiteral("played"))); }, 5000));
    QFile record(dir.file(QStringLiteral("played")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return record.size() > 0; }, 5000));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(record.readAll()), wav.fileName());
}

} // namespace
} // namespace tesra::platform::linux_host
