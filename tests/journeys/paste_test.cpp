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

// With the paste stack on, selections pushed from another client with Ctrl+Alt+D (pressed quickly, or held) come
// back in order with Ctrl+Alt+B, each pop pasting one: also two pops pressed at once, the second while the first's
// paste still runs.
TEST_F(PasteJourney, StackPushedThenPoppedInOrder) {
    startReady();
    openSettings();
    openPane(QStringLiteral("General"));
    switchOn(QStringLiteral("Sequential paste stack"));
    closeSettingsAndHide();

    PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    // One chord pressed and let go at once, one held a while as a deliberate press is (the pause is the
    // person's, in the key sequence).
    const QList<std::pair<QString, QStringList>> pushes{
        {QStringLiteral("alpha"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+d")}},
        {QStringLiteral("beta"),
         {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+d"), QStringLiteral("sleep"), QStringLiteral("0.8"),
          QStringLiteral("keyup"), QStringLiteral("ctrl+alt+d")}},
        {QStringLiteral("gamma"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+d")}},
    };
    for (const auto& [text, chord] : pushes) {
        typeText(text);
        ASSERT_TRUE(peer.waitForText(text)) << peer.transcript().toStdString();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(xdotool(chord));
        ASSERT_TRUE(eventually([&] {
            return home.tryRows(QStringLiteral("SELECT content FROM tesras")).contains(text);
        })) << "never pushed: "
            << text.toStdString();
    }
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
    ASSERT_TRUE(peer.waitForText(QString()));

    // The field held "alpha" once already, when it was typed: only what it holds after it was emptied is a paste.
    const auto pastedSinceEmptied = [&](const QString& text) {
        return eventually([&] {
            const QStringList lines = peer.transcript().split(u'|');
            const qsizetype emptied = lines.lastIndexOf(QStringLiteral("text:"));
            return emptied >= 0 && lines.indexOf(QStringLiteral("text:") + text, emptied) > emptied;
        });
    };
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+b")}));
    ASSERT_TRUE(pastedSinceEmptied(QStringLiteral("alpha"))) << peer.transcript().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+b"), QStringLiteral("ctrl+alt+b")}));
    EXPECT_TRUE(pastedSinceEmptied(QStringLiteral("alphabetagamma"))) << peer.transcript().toStdString();
}

} // namespace
} // namespace tesra::test
