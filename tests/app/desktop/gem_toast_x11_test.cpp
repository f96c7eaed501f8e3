// The Vault's toast on a real X11 desktop, over another client.
#include "app/surfaces/gem_toast.h"

#include "platform/linux/peer_window.h"
#include "platform/linux/x11_peers.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tesra::test {
namespace {

// The toast comes up over the application the user works in, which keeps the keyboard: what is typed while the toast
// shows goes on arriving there.
TEST(GemToastOnX11, ShowsWithoutTakingTheKeys) {
    PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    app::GemToast toast;
    ASSERT_TRUE(toast.present());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toast));
    ASSERT_TRUE(xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("still typing")}));
    EXPECT_TRUE(peer.waitForText(QStringLiteral("still typing"))) << peer.transcript().toStdString();
    EXPECT_FALSE(peer.transcript().contains(QStringLiteral("focus:out"))) << peer.transcript().toStdString();
}

} // namespace
} // namespace tesra::test
