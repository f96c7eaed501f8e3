#include "platform/linux/voice_host.h"

#include "peer_window.h"
#include "platform/channel/channel_registry.h"
#include "platform/linux/linux_host.h"
#include "support/coro.h"
#include "support/temp_dir.h"
#include "x11_peers.h"

#include <gtest/gtest.h>

namespace tesra::platform::linux_host {
namespace {

const QString kVoice = QStringLiteral("tesra/voice");

// The Linux host's voice channel on a real X server, pressed at with xdotool from another client. Each
// gesture event the app would get is kept as its name, with " note" or " waiting" when those are true.
class VoiceHostTest : public testing::Test {
protected:
    VoiceHostTest() : host(channels, LinuxHostOptions{.autostartFolder = dir.path()}) {
        channels.setAppHandler(kVoice, [this](const QString& method, const QVariant& arguments) {
            const QVariantMap event = arguments.toMap();
            QString text = event.value(QStringLiteral("event")).toString();
            for (const char* flag : {"note", "waiting"})
                if (event.value(QString::fromLatin1(flag)).toBool()) text += u' ' + QString::fromLatin1(flag);
            if (method == u"event") events.append(text);
        });
    }
    void TearDown() override {
        test::xdotool(
            {QStringLiteral("keyup"), QStringLiteral("Alt_R"), QStringLiteral("keyup"), QStringLiteral("ctrl")});
    }

    QVariant call(const QString& method, const QVariant& arguments = {}) {
        return test::await(channels.invoke(kVoice, method, arguments));
    }
    bool xdotool(const QString& keys) { return test::xdotool(keys.split(u' ')); }
    bool saw(const QString& event) {
        return QTest::qWaitFor([&] { return events.contains(event); }, 10'000);
    }

    test::TempDir dir;
    ChannelRegistry channels;
    LinuxHost host;
    QStringList events;
};

TEST_F(VoiceHostTest, RightAltGestures) {
    ASSERT_TRUE(call(QStringLiteral("enable"), true).toBool());

    // Held past the hold time, then released.
    ASSERT_TRUE(xdotool(QStringLiteral("keydown Alt_R")));
    ASSERT_TRUE(saw(QStringLiteral("held")));
    ASSERT_TRUE(xdotool(QStringLiteral("keyup Alt_R")));
    ASSERT_TRUE(saw(QStringLiteral("stop")));
    EXPECT_EQ(events, (QStringList{"candidate", "held", "stop"}));

    // A double tap latches; the next tap stops.
    events.clear();
    call(QStringLiteral("complete"));
    ASSERT_TRUE(xdotool(QStringLiteral("keydown Alt_R keyup Alt_R keydown Alt_R keyup Alt_R")));
    ASSERT_TRUE(saw(QStringLiteral("latched"))) << events.join(u',').toStdString();
    ASSERT_TRUE(xdotool(QStringLiteral("key Alt_R")));
    ASSERT_TRUE(saw(QStringLiteral("stop")));
    EXPECT_EQ(events, (QStringList{"candidate", "cancel waiting", "candidate", "latched", "stop"}));

    // A chord with another key is a shortcut: the take is abandoned. With Ctrl down it is a voice note.
    events.clear();
    call(QStringLiteral("complete"));
    ASSERT_TRUE(xdotool(QStringLiteral("keydown ctrl keydown Alt_R key a keyup Alt_R keyup ctrl")));
    ASSERT_TRUE(saw(QStringLiteral("cancel")));
    EXPECT_EQ(events, (QStringList{"candidate note", "cancel"}));

    // Switched off, the key is no longer observed.
    events.clear();
    EXPECT_FALSE(call(QStringLiteral("enable"), false).toBool());
    ASSERT_TRUE(xdotool(QStringLiteral("key Alt_R")));
    QTest::qWait(100);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(VoiceHostTest, InsertTypesIntoAnotherClientAndKeepsTheClipboard) {
    test::PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    test::xclipOffer(QStringLiteral("UTF8_STRING"), "kept");

    EXPECT_EQ(call(QStringLiteral("insert"), QVariantMap{{QStringLiteral("text"), QStringLiteral("Hello café")}}),
              QVariant(QStringLiteral("sent")));
    ASSERT_TRUE(peer.waitForText(QStringLiteral("Hello café"))) << peer.transcript().toStdString();
    EXPECT_EQ(test::xclipRead(QStringLiteral("UTF8_STRING")), QByteArray("kept"));

    // While a modifier is down nothing is typed.
    ASSERT_TRUE(xdotool(QStringLiteral("keydown shift")));
    EXPECT_EQ(call(QStringLiteral("insert"), QVariantMap{{QStringLiteral("text"), QStringLiteral("x")}}),
              QVariant(QStringLiteral("modifiers_held")));
    ASSERT_TRUE(xdotool(QStringLiteral("keyup shift")));
}

TEST_F(VoiceHostTest, OverlayFollowsThePhases) {
    call(QStringLiteral("overlay"), QVariantMap{{QStringLiteral("phase"), QStringLiteral("recording")}});
    QWidget* overlay = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (overlay = host.voice().overlay()) != nullptr; }, 5000));
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(overlay->isActiveWindow());
    call(QStringLiteral("overlay"), QVariantMap{{QStringLiteral("phase"), QStringLiteral("hidden")}});
    EXPECT_EQ(host.voice().overlay(), nullptr);
}

} // namespace
} // namespace tesra::platform::linux_host
