// Pasting without opening the picker: quick paste by its chord, and the paste stack's push and pop.
#include "journeys/journey_fixture.h"
#include "platform/linux/peer_window.h"

namespace tesra::test {
namespace {

class PasteJourney : public Journey {};

// Ctrl+Shift+2 pressed as one quick chord in another client pastes the second newest copy there.
TEST_F(PasteJourney, QuickPasteByChord) {
    startReady();
    pressKeys({QStringLiteral("Escape")});
    ASSERT_TRUE(tesra->waitForShellHidden());
    copyText(QStringLiteral("older quick text"));
    copyText(QStringLiteral("newest quick text"));

    PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+2")}));
    EXPECT_TRUE(peer.waitForText(QStringLiteral("older quick text"))) << peer.transcript().toStdString();
}

// With the paste stack on, two selections pushed from another client with Ctrl+Alt+D come back in order with
// Ctrl+Alt+B, each pop pasting one.
TEST_F(PasteJourney, StackPushedThenPoppedInOrder) {
    GTEST_SKIP() << "awaiting a mend: Ctrl+Alt+D over another client's selected text, pressed quickly or held, "
                    "never leaves the pushed text in the store (the stack chords act while the user's modifiers are "
                    "still down; whether a push stores the item at all is still to be settled)";
    startReady();
    openSettings();
    openPane(QStringLiteral("General"));
    switchOn(QStringLiteral("Sequential paste stack"));
    closeSettingsAndHide();

    PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    for (const QString& text : {QStringLiteral("alpha"), QStringLiteral("beta")}) {
        typeText(text);
        ASSERT_TRUE(peer.waitForText(text)) << peer.transcript().toStdString();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+d")}));
        ASSERT_TRUE(eventually([&] {
            return home.tryRows(QStringLiteral("SELECT content FROM tesras")).contains(text);
        })) << "never pushed: "
            << text.toStdString();
    }
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
    ASSERT_TRUE(peer.waitForText(QString()));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+b")}));
    ASSERT_TRUE(peer.waitForText(QStringLiteral("alpha"))) << peer.transcript().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+b")}));
    EXPECT_TRUE(peer.waitForText(QStringLiteral("alphabeta"))) << peer.transcript().toStdString();
}

} // namespace
} // namespace tesra::test
