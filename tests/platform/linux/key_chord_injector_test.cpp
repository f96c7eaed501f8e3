#include "platform/linux/key_chord_injector.h"

#include "peer_window.h"
#include "platform/channel/channel_registry.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/hotkeys/key_usage.h"
#include "platform/input/input_injector.h"
#include "platform/linux/linux_host.h"
#include "support/coro.h"
#include "support/temp_dir.h"
#include "x11_peers.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <string>

namespace tesra::platform::linux_host {
namespace {

// For failure messages: the peer's keys and focus, and what the clipboard gives another client, tell keys that
// never arrived from a paste that brought nothing.
std::string whatThePeerSaw(const test::PeerWindow& peer) {
    return peer.transcript().toStdString() + "; the clipboard gives another client: " +
           test::xclipRead(QStringLiteral("UTF8_STRING")).value_or("nothing").toStdString();
}

class KeyChordInjectorTest : public testing::Test {
protected:
    KeyChordInjectorTest() : host(channels, LinuxHostOptions{.autostartFolder = dir.path()}) {}
    void TearDown() override { test::xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}); }

    test::TempDir dir;
    ChannelRegistry channels;
    LinuxHost host;
    InputInjector input{channels};
    ClipboardBridge clipboard{channels};
};

TEST_F(KeyChordInjectorTest, XTestServerIsTrusted) {
    EXPECT_TRUE(test::await(input.inputInjectionAvailable(true)));
    EXPECT_TRUE(test::await(input.inputInjectionAvailable(false)));
}

TEST_F(KeyChordInjectorTest, PasteAndCopyReachAnotherClient) {
    test::PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());

    ASSERT_TRUE(test::await(clipboard.writeSensitiveTextToClipboard(QStringLiteral("first"))));
    test::await(input.sendPaste());
    ASSERT_TRUE(peer.waitForText(QStringLiteral("first"))) << whatThePeerSaw(peer);

    // Still holding Shift from the hotkey would make it Ctrl+Shift+V, which pastes nothing: the chord-safe
    // variant lets go of it first.
    ASSERT_TRUE(test::await(clipboard.writeSensitiveTextToClipboard(QStringLiteral(" second"))));
    ASSERT_TRUE(test::xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
    test::await(input.sendPasteChordSafe());
    ASSERT_TRUE(peer.waitForText(QStringLiteral("first second"))) << whatThePeerSaw(peer);

    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
    const qint64 before = test::await(clipboard.clipboardSequence());
    test::await(input.sendCopyChordSafe());
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::await(clipboard.clipboardSequence()) != before; }, 5000));
    EXPECT_EQ(test::xclipRead(QStringLiteral("UTF8_STRING")), QByteArray("first second"));
}

// A hotkey pressed and let go at once (as a quick Ctrl+Shift+2 is): the item written to the clipboard in answer is
// pasted into the client that has the focus, for one chord after another.
TEST_F(KeyChordInjectorTest, AnInstantHotkeyChordPastesWhatItPutOnTheClipboard) {
    test::PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    QStringList written;
    const auto paste = [&](QString text) -> QCoro::Task<void> {
        co_await clipboard.writeSensitiveTextToClipboard(text);
        co_await input.sendPasteChordSafe();
        written << text;
    };
    const SystemHotKey chord{.usage = kKeyboardUsagePage | 0x1F, // the 2 key
                             .modifiers = {HotkeyModifier::control, HotkeyModifier::shift},
                             .identifier = QUuid::createUuid()};
    int pressed = 0;
    ASSERT_TRUE(host.hotkeys().registerHotKey(chord, [&] {
        ++pressed;
        (void)paste(QStringLiteral("item%1 ").arg(pressed));
    }));
    QString expected;
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+2")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return written.size() == i; }, 10'000));
        expected += QStringLiteral("item%1 ").arg(i);
        ASSERT_TRUE(peer.waitForText(expected)) << whatThePeerSaw(peer);
    }
}

// A hotkey held down a while, as a deliberate press is: the paste waits until the keys are let go and then lands in
// the client with the focus. Sent while the hotkey's key was still down, it came back to this process, which
// holds the keyboard grab that key started.
TEST_F(KeyChordInjectorTest, AHeldHotkeyChordPastesOnceLetGo) {
    test::PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    bool pasted = false;
    const auto paste = [&]() -> QCoro::Task<void> {
        co_await clipboard.writeSensitiveTextToClipboard(QStringLiteral("held item"));
        co_await input.sendPasteChordSafe();
        pasted = true;
    };
    const SystemHotKey chord{.usage = kKeyboardUsagePage | 0x1F, // the 2 key
                             .modifiers = {HotkeyModifier::control, HotkeyModifier::shift},
                             .identifier = QUuid::createUuid()};
    ASSERT_TRUE(host.hotkeys().registerHotKey(chord, [&] { (void)paste(); }));
    // The person's hands, held longer than a quick press (the pause is theirs, in the key sequence); this test's
    // event loop runs meanwhile, so the hotkey acts while the keys are still down.
    QProcess hands;
    hands.start(QStringLiteral("xdotool"),
                {QStringLiteral("keydown"), QStringLiteral("ctrl+shift+2"), QStringLiteral("sleep"),
                 QStringLiteral("0.8"), QStringLiteral("keyup"), QStringLiteral("ctrl+shift+2")});
    ASSERT_TRUE(hands.waitForStarted());
    EXPECT_TRUE(peer.waitForText(QStringLiteral("held item"))) << whatThePeerSaw(peer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasted && hands.state() == QProcess::NotRunning; }, 10'000));
}

} // namespace
} // namespace tesra::platform::linux_host
