#include "platform/linux/input_host.h"

#include "peer_window.h"
#include "platform/channel/channel_registry.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/input/input_injector.h"
#include "platform/linux/linux_host.h"
#include "support/coro.h"
#include "support/temp_dir.h"
#include "x11_peers.h"
#include "xterm_peer.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace tesra::platform::linux_host {
namespace {

using namespace std::chrono_literals;

class InputHostTest : public testing::Test {
protected:
    InputHostTest() : host(channels, LinuxHostOptions{.autostartFolder = dir.path()}) {}

    // The clipboard changed since `before`, as the app shell polls for it after a copy.
    bool clipboardChangedSince(qint64 before) {
        return QTest::qWaitFor([&] { return test::await(clipboard.clipboardSequence()) != before; }, 10'000);
    }

    test::TempDir dir;
    ChannelRegistry channels;
    LinuxHost host;
    InputInjector input{channels};
    ClipboardBridge clipboard{channels};
};

// xterm binds neither Ctrl+V nor Ctrl+Shift+V: it pastes the PRIMARY selection on Shift+Insert. What the app put on
// the clipboard reaches it there, by both paste requests, and its reading counts as the clipboard's item taken.
TEST_F(InputHostTest, APasteReachesXtermThroughPrimary) {
    test::XtermPeer xterm;
    ASSERT_TRUE(xterm.waitUntilReady()) << xterm.transcript();

    ASSERT_TRUE(test::await(clipboard.writeSensitiveTextToClipboard(QStringLiteral("first"))));
    test::await(input.sendPaste());
    ASSERT_TRUE(xterm.waitForText(QStringLiteral("first"))) << xterm.transcript();
    EXPECT_TRUE(test::await(clipboard.clipboardTaken(5s)));

    // Shift still held from the hotkey, as a quick paste leaves it.
    ASSERT_TRUE(test::await(clipboard.writeSensitiveTextToClipboard(QStringLiteral(" second"))));
    ASSERT_TRUE(test::xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
    test::await(input.sendPasteChordSafe());
    ASSERT_TRUE(test::xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}));
    EXPECT_TRUE(xterm.waitForText(QStringLiteral("first second"))) << xterm.transcript();
}

// The app hides its window and pastes a moment later, while the window manager is still handing the focus back: the
// chords are those of the window the focus goes to, not of ours, which had it when the paste was asked for.
TEST_F(InputHostTest, APasteWaitsForTheFocusToLeaveOurWindow) {
    test::XtermPeer xterm;
    ASSERT_TRUE(xterm.waitUntilReady()) << xterm.transcript();
    QWidget own;
    own.resize(200, 100);
    host.setWindow(&own);
    own.show();
    own.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return test::xdotool({QStringLiteral("windowfocus"), QString::number(own.winId())});
        },
        10'000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto run = test::runPeer(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
            return QString::fromLatin1(run.out).trimmed() == QString::number(own.winId());
        },
        10'000));

    ASSERT_TRUE(test::await(clipboard.writeSensitiveTextToClipboard(QStringLiteral("after the hide"))));
    QCoro::Task<void> paste = input.sendPaste();
    own.hide();
    ASSERT_TRUE(xterm.focus());
    test::await(std::move(paste));
    EXPECT_TRUE(xterm.waitForText(QStringLiteral("after the hide"))) << xterm.transcript();
}

// Terminals that take Ctrl+Shift+V and Ctrl+Shift+C get those; other applications get Ctrl+V and Ctrl+C. The peer's
// window carries the class the terminal's would.
TEST_F(InputHostTest, ChordsFollowTheFocusedWindowsClass) {
    struct Case {
        const char* windowClass;
        const char* paste;
        const char* copy;
    };
    for (const Case& c :
         {Case{"Alacritty", "key:Ctrl+Shift+V", "key:Ctrl+Shift+C"}, Case{"Peer-Editor", "key:Ctrl+V", "key:Ctrl+C"}}) {
        SCOPED_TRACE(c.windowClass);
        test::PeerWindow peer(c.windowClass);
        ASSERT_TRUE(peer.waitUntilReady());
        test::await(input.sendPasteChordSafe());
        test::await(input.sendCopyChordSafe());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList lines = peer.transcript().split(u'|');
                return lines.contains(QLatin1String(c.paste)) && lines.contains(QLatin1String(c.copy));
            },
            10'000))
            << peer.transcript().toStdString();
    }
}

// xterm has no copy chord (Ctrl+C would interrupt its program): what is selected in it is the PRIMARY selection, and
// the copy puts that on the clipboard. Once we have put a paste on PRIMARY and nothing was selected since, the copy
// leaves the clipboard as it is.
TEST_F(InputHostTest, ACopyFromXtermTakesItsSelection) {
    test::XtermPeer xterm(QStringLiteral("selected_in_xterm and more"));
    ASSERT_TRUE(xterm.waitUntilReady()) << xterm.transcript();
    ASSERT_TRUE(xterm.selectFirstWord());
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::XtermPeer::primary() == "selected_in_xterm"; }, 10'000))
        << "xterm never selected its word: " << test::XtermPeer::primary().toStdString();

    const qint64 before = test::await(clipboard.clipboardSequence());
    test::await(input.sendCopyChordSafe());
    ASSERT_TRUE(clipboardChangedSince(before));
    EXPECT_EQ(test::xclipRead(QStringLiteral("UTF8_STRING")), QByteArray("selected_in_xterm"));
    EXPECT_TRUE(xterm.typed().isEmpty()) << "the copy typed into the terminal: " << xterm.transcript();

    ASSERT_TRUE(test::await(clipboard.writeSensitiveTextToClipboard(QStringLiteral("pasted"))));
    test::await(input.sendPaste());
    ASSERT_TRUE(xterm.waitForText(QStringLiteral("pasted"))) << xterm.transcript();
    const qint64 afterPaste = test::await(clipboard.clipboardSequence());
    test::await(input.sendCopyChordSafe());
    EXPECT_EQ(test::await(clipboard.clipboardSequence()), afterPaste);
    EXPECT_EQ(test::xclipRead(QStringLiteral("UTF8_STRING")), QByteArray("pasted"));
}

} // namespace
} // namespace tesra::platform::linux_host
