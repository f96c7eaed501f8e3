// Pasting without opening the picker: quick paste by its chord, and the paste stack's push and pop; and every way of
// pasting (the picker, quick paste, a stack pop) into the window in front, a real terminal and a text field alike.
#include "journeys/journey_fixture.h"
#include "platform/linux/peer_window.h"
#include "platform/linux/xterm_peer.h"
#include "support/notification_server.h"

namespace tesra::test {
namespace {

class PasteJourney : public Journey {};

// Ctrl+Shift+2 pressed as one quick chord in another client pastes the second newest copy there.
TEST_F(PasteJourney, QuickPasteByChord) {
    ASSERT_TRUE(startHidden());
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
    // What the program says after each push is what a person waits for before selecting the next text.
    NotificationServer notifications;
    ASSERT_TRUE(notifications.start());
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
    qsizetype pushed = 0;
    for (const auto& [text, chord] : pushes) {
        typeText(text);
        ASSERT_TRUE(peer.waitForText(text)) << peer.transcript().toStdString();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(xdotool(chord));
        ASSERT_TRUE(eventually([&] {
            return home.tryRows(QStringLiteral("SELECT content FROM tesras")).contains(text);
        })) << "never pushed: "
            << text.toStdString();
        ++pushed;
        ASSERT_TRUE(eventually([&] { return notifications.count(QStringLiteral("Added to stack")) == pushed; }))
            << text.toStdString() << ": " << notifications.transcript().toStdString();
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

// The window the user pastes into: it says what has arrived, and selects a word of its own for the stack to take.
// Debian's xterm pastes with Shift+Insert, from PRIMARY, and copies nothing by key; the peer is a Qt text field.
class TerminalTarget {
public:
    bool ready() { return m_xterm.waitUntilReady(); }
    // Everything pasted arrives one after the other in what its program reads.
    bool arrived(const QString& text) {
        m_expected += text;
        return m_xterm.waitForText(m_expected);
    }
    // The word shown on its first line, double-clicked.
    bool select(const QString& word) {
        return m_xterm.selectFirstWord() && eventually([&] { return XtermPeer::primary() == word.toUtf8(); });
    }
    void clear() {}
    [[nodiscard]] std::string transcript() { return m_xterm.transcript(); }
    static constexpr auto kWord = "selected_in_the_terminal";

private:
    XtermPeer m_xterm{QString::fromLatin1(kWord)};
    QString m_expected;
};

class FieldTarget {
public:
    bool ready() { return m_peer.waitUntilReady(); }
    // The field is emptied before each paste: only what it holds after that is the paste.
    bool arrived(const QString& text) {
        return eventually([&] {
            const QStringList lines = m_peer.transcript().split(u'|');
            const qsizetype emptied = lines.lastIndexOf(QStringLiteral("text:"));
            return emptied >= 0 && lines.indexOf(QStringLiteral("text:") + text, emptied) > emptied;
        });
    }
    // Typed into the field and selected with Ctrl+A.
    bool select(const QString& word) {
        typeText(word);
        return m_peer.waitForText(word) && xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    }
    // Something typed first, so that emptying the field is a change it reports even when it was empty.
    void clear() {
        const qsizetype before = m_peer.transcript().split(u'|').size();
        typeText(QStringLiteral("x"));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
        ASSERT_TRUE(eventually([&] {
            return m_peer.transcript().split(u'|').lastIndexOf(QStringLiteral("text:")) >= before;
        })) << transcript();
    }
    [[nodiscard]] std::string transcript() const { return m_peer.transcript().toStdString(); }
    static constexpr auto kWord = "selected_in_the_field";

private:
    PeerWindow m_peer;
};

class PasteIntoJourney : public Journey {
protected:
    // From the window in front: the picker (its search typed, Enter), quick paste by chord, and the paste stack
    // (what is selected there pushed, then popped). Each lands in that window.
    template <typename Target>
    void everyPasteArrivesIn() {
        startReady();
        openSettings();
        openPane(QStringLiteral("General"));
        switchOn(QStringLiteral("Sequential paste stack"));
        closeSettingsAndHide();
        const QString url = QStringLiteral("https://example.org/welcome");
        copyText(url);
        copyText(QStringLiteral("second newest"));
        copyText(QStringLiteral("newest"));
        Target target;
        ASSERT_TRUE(target.ready()) << target.transcript();

        target.clear();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+2")}));
        ASSERT_TRUE(target.arrived(QStringLiteral("second newest"))) << "quick paste: " << target.transcript();

        target.clear();
        summon();
        typeText(QStringLiteral("example.org"));
        const Screen found = tesra->waitForScreen(
            [&](const Screen& s) {
                const QList<Widget> rows = s.all(ofClass(QStringLiteral("tesra::ui::ResultRow")));
                return rows.size() == 1 && rows.first().text().contains(url) && rows.first().flag("selected");
            },
            "the search's one row");
        EXPECT_NOTHING_CLIPPED(found);
        pressKeys({QStringLiteral("Return")});
        ASSERT_TRUE(tesra->waitForShellHidden());
        ASSERT_TRUE(target.arrived(url)) << "the picker's paste: " << target.transcript();

        const QString word = QString::fromLatin1(Target::kWord);
        target.clear();
        ASSERT_TRUE(target.select(word)) << target.transcript();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+d")}));
        ASSERT_TRUE(eventually([&] {
            return home.tryRows(QStringLiteral("SELECT content FROM tesras")).contains(word);
        })) << "never pushed: "
            << home.texts().join(u'|').toStdString();
        target.clear();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+b")}));
        EXPECT_TRUE(target.arrived(word)) << "the stack's pop: " << target.transcript();
    }
};

TEST_F(PasteIntoJourney, EveryPasteArrivesInATerminal) { everyPasteArrivesIn<TerminalTarget>(); }

TEST_F(PasteIntoJourney, EveryPasteArrivesInATextField) { everyPasteArrivesIn<FieldTarget>(); }

} // namespace
} // namespace tesra::test
