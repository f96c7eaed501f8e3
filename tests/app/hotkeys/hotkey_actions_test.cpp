#include "app/hotkeys/hotkey_actions.h"
#include "platform/fake/fake_global_hotkeys.h"
#include "platform/fake/fake_pasteboard.h"

#include "../shell/shell_fixture.h"
#include "data/repo/output/output_parts.h"

namespace tesra::test {
namespace {

using namespace std::chrono_literals;

const QString kInput = QStringLiteral("tesra/input");
const QString kClipboard = QStringLiteral("tesra/clipboard");

// The hotkeys as the started application state registers them, over the fake registry and pasteboard.
class HotkeyActionsTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        for (const char* method : {"sendPasteChordSafe", "sendCopyChordSafe"})
            host.answer(kInput, QString::fromLatin1(method), true);
        for (const char* method : {"writeSensitiveText", "writeRich", "writeFile", "markSensitive"})
            host.answer(kClipboard, QString::fromLatin1(method), true);
        host.answer(kClipboard, QStringLiteral("changeCount"), 7);
        host.answer(kClipboard, QStringLiteral("filePaths"), QVariantList());
        host.answer(kClipboard, QStringLiteral("rawImage"), QVariant());
        host.answer(kClipboard, QStringLiteral("shouldBeIgnored"), false);
    }

    app::HotkeyActions& actions() { return *state->hotkeyActions(); }

    bool press(const platform::HotkeyBinding& binding) {
        const platform::SystemHotKey key = binding.toHotKey();
        const bool held = hotkeys.press(key.usage, key.modifiers);
        settle();
        return held;
    }

    [[nodiscard]] QList<std::pair<QString, QString>> notices() const {
        QList<std::pair<QString, QString>> all;
        for (const auto& notice : notifier.shown)
            all.append({notice.title, notice.body});
        return all;
    }
    [[nodiscard]] qsizetype pasteChords() const {
        return host.callsTo(kInput, QStringLiteral("sendPasteChordSafe")).size();
    }
};

TEST_F(HotkeyActionsTest, EveryBindingIsRegisteredAndTheTakenOnesReported) {
    start();
    const prefs::Preferences& prefs = repo->prefs();
    const auto registered = [&](const platform::HotkeyBinding& b) {
        const auto key = b.toHotKey();
        return hotkeys.isRegistered(key.usage, key.modifiers);
    };
    for (const auto& binding : {prefs.historyHotkey, prefs.miniHotkey, prefs.captureHotkey, prefs.promoteHotkey})
        EXPECT_TRUE(registered(binding)) << binding.display().toStdString();
    for (const auto& binding : prefs.quickPasteHotkeys)
        EXPECT_TRUE(registered(binding)) << binding.display().toStdString();
    // The stack keys only while the paste stack is on, and never counted as failed while it is off.
    EXPECT_FALSE(registered(prefs.stackPushHotkey) || registered(prefs.stackPopHotkey));
    EXPECT_TRUE(repo->settings().failedHotkeys().isEmpty());

    hotkeys.taken = {prefs.miniHotkey.usage};
    repo->settings().setPasteStack(true);
    actions().initHotkeys();
    EXPECT_TRUE(registered(prefs.stackPushHotkey) && registered(prefs.stackPopHotkey));
    EXPECT_FALSE(registered(prefs.miniHotkey));
    EXPECT_TRUE(registered(prefs.historyHotkey));
    EXPECT_EQ(repo->settings().failedHotkeys(), QSet<QString>{QStringLiteral("mini")});
}

TEST_F(HotkeyActionsTest, HistoryHotkeyTogglesThePicker) {
    addItem(QStringLiteral("kept"));
    start();
    ASSERT_FALSE(state->visible());
    ASSERT_TRUE(press(repo->prefs().historyHotkey));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->visible(); }, 5000));
    ASSERT_TRUE(press(repo->prefs().historyHotkey));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state->visible(); }, 5000));
}

TEST_F(HotkeyActionsTest, QuickPasteByPosition) {
    for (const char* text : {"one", "two", "three"}) {
        addItem(QString::fromLatin1(text));
        time.advance(1000);
    }
    start();
    struct Case {
        int position;
        bool pasted;
        QString body;
    };
    for (const Case& c : {Case{2, true, {}}, Case{4, false, QStringLiteral("There's no item #4 yet.")}}) {
        SCOPED_TRACE(c.position);
        notifier.shown.clear();
        const qsizetype chords = pasteChords();
        await(actions().quickPaste(c.position));
        EXPECT_EQ(pasteChords() - chords, c.pasted ? 1 : 0);
        if (!c.pasted) {
            EXPECT_EQ(notices(), (QList<std::pair<QString, QString>>{{QStringLiteral("Nothing to paste"), c.body}}));
        }
    }
}

TEST_F(HotkeyActionsTest, APasteWhileOneRunsIsDropped) {
    addItem(QStringLiteral("only"));
    start();
    host.answerAfter(kInput, QStringLiteral("sendPasteChordSafe"), true, 200ms);
    auto first = actions().pasteTesra(repo->nthMostRecent(1));
    EXPECT_FALSE(await(actions().pasteTesra(repo->nthMostRecent(1))));
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_EQ(pasteChords(), 1);
    EXPECT_TRUE(notifier.shown.isEmpty());
}

TEST_F(HotkeyActionsTest, PoppingTheStackEmptyTellsOnceUntilTheNextPush) {
    addItem(QStringLiteral("queued"));
    start();
    repo->output().stack().push(*repo->nthMostRecent(1));
    const auto pops = [&](int times) {
        notifier.shown.clear();
        for (int i = 0; i < times; ++i)
            await(actions().popStackPaste());
        return notices();
    };
    const std::pair<QString, QString> stackEmpty{QStringLiteral("Stack empty"),
                                                 QStringLiteral("That was the last item.")};
    const std::pair<QString, QString> isEmpty{QStringLiteral("Paste stack is empty"),
                                              QStringLiteral("Queue something with the add chord.")};
    EXPECT_EQ(pops(3), (QList<std::pair<QString, QString>>{stackEmpty, isEmpty}));
    EXPECT_EQ(pasteChords(), 1);

    // After a push the empty notice can come again.
    host.answer(kClipboard, QStringLiteral("changeCount"), 7);
    pasteboard.offer(QString::fromLatin1(platform::flavour::kText), "pushed");
    await(actions().pushToStack());
    EXPECT_EQ(pops(2), (QList<std::pair<QString, QString>>{stackEmpty, isEmpty}));
}

// Pops pressed quickly, each while the previous pop's paste still runs, are never lost: each waits its turn and
// pastes the next entry, in order, and every entry leaves the stack with its own paste.
TEST_F(HotkeyActionsTest, PopsPressedWhileAPasteRunsEachPasteInTurn) {
    const QStringList texts{QStringLiteral("first queued"), QStringLiteral("second queued"),
                            QStringLiteral("third queued")};
    for (const QString& text : texts) {
        addItem(text);
        time.advance(1000);
    }
    start();
    repo->settings().setPasteStack(true);
    actions().initHotkeys();
    for (int position = 3; position >= 1; --position)
        repo->output().stack().push(*repo->nthMostRecent(position));
    ASSERT_EQ(repo->pasteStack().size(), 3);
    // Each paste chord takes a while to be sent, as a real one waits for the user's keys to be let go; the other
    // two pops are pressed while the first one's chord is on its way.
    host.answerAfter(kInput, QStringLiteral("sendPasteChordSafe"), true, 500ms);
    host.clearCalls();
    ASSERT_TRUE(press(repo->prefs().stackPopHotkey));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteChords() == 1; }, 5000));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(press(repo->prefs().stackPopHotkey));

    EXPECT_TRUE(QTest::qWaitFor([&] { return pasteChords() == 3 && repo->pasteStack().isEmpty(); }, 10'000))
        << pasteChords() << " pastes, " << repo->pasteStack().size() << " entries left";
    // What each paste put on the clipboard, in the order it went there.
    QStringList onClipboard;
    for (const auto& call : host.calls()) {
        if (call.channel != kClipboard) continue;
        for (const QString& text : texts)
            if (call.arguments.toString() == text || call.arguments.toMap().values().contains(text))
                onClipboard.append(text);
    }
    EXPECT_EQ(onClipboard.join(u'|').toStdString(), texts.join(u'|').toStdString());
}

// The application pasted into reads the clipboard when it handles the chord, which can be after the paste that sent
// it has ended: a pop pressed then waits until that read before it puts its own entry on the clipboard, else the
// application would paste the second entry twice.
TEST_F(HotkeyActionsTest, APopRightAfterAPasteWaitsForThatPasteToBeReadFirst) {
    for (const char* text : {"second queued", "first queued"}) {
        addItem(QString::fromLatin1(text));
        time.advance(1000);
    }
    start();
    repo->settings().setPasteStack(true);
    actions().initHotkeys();
    for (int position = 1; position <= 2; ++position)
        repo->output().stack().push(*repo->nthMostRecent(position));
    host.answerAfter(kClipboard, QStringLiteral("waitTaken"), true, 300ms);
    host.clearCalls();
    ASSERT_TRUE(press(repo->prefs().stackPopHotkey));
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo->pasteStack().size() == 1; }, 5000));
    ASSERT_TRUE(press(repo->prefs().stackPopHotkey));
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo->pasteStack().isEmpty(); }, 5000));

    QStringList order;
    for (const auto& call : host.calls()) {
        if (call.method == QLatin1String("waitTaken")) order.append(QStringLiteral("read"));
        if (call.method == QLatin1String("sendPasteChordSafe")) order.append(QStringLiteral("chord"));
        if (call.channel == kClipboard && call.method.startsWith(QLatin1String("write")))
            order.append(QStringLiteral("write"));
    }
    EXPECT_EQ(order.join(u' ').toStdString(), "write chord read write chord");
}

// A stack entry goes only with a paste that happened: without the grant to inject input, or with a chord the
// host failed to send, it stays first in the stack.
TEST_F(HotkeyActionsTest, AStackEntryWhosePasteDidNotHappenStaysQueued) {
    addItem(QStringLiteral("queued"));
    start();
    repo->output().stack().push(*repo->nthMostRecent(1));
    struct Case {
        const char* label;
        std::function<void()> arrange;
        qsizetype left;
    };
    const QList<Case> cases = {
        {"no input grant", [&] { host.answer(kInput, QStringLiteral("accessibilityTrusted"), false); }, 1},
        {"the chord failed",
         [&] {
             host.answer(kInput, QStringLiteral("accessibilityTrusted"), true);
             host.fail(kInput, QStringLiteral("sendPasteChordSafe"), QStringLiteral("unavailable"));
         },
         1},
        {"pasted",
         [&] {
             host.answer(kInput, QStringLiteral("accessibilityTrusted"), true);
             host.answer(kInput, QStringLiteral("sendPasteChordSafe"), true);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.arrange();
        await(actions().popStackPaste());
        EXPECT_EQ(repo->pasteStack().size(), c.left);
    }
}

// The copy chord goes only where it copies: never into our own window or without the grant to inject input. Either
// way the pasteboard as it is gets queued. A terminal is asked for its selection too: the host copies from it in the
// terminal's own way.
TEST_F(HotkeyActionsTest, TheCopyChordIsLeftOutWhereItWouldNotCopy) {
    addItem(QStringLiteral("older"));
    start();
    repo->settings().setPasteStack(true);
    pasteboard.offer(QString::fromLatin1(platform::flavour::kText), "selected words");
    const QVariantMap editor{{QStringLiteral("bundleId"), QStringLiteral("org.gnome.TextEditor")},
                             {QStringLiteral("name"), QStringLiteral("Text Editor")}};
    const QVariantMap terminal{{QStringLiteral("bundleId"), QStringLiteral("org.gnome.Terminal")},
                               {QStringLiteral("name"), QStringLiteral("Terminal")}};
    struct Case {
        const char* label;
        QVariantMap frontmost;
        bool windowShown;
        bool injection;
        bool chord;
    };
    for (const Case& c :
         {Case{"another app", editor, false, true, true}, Case{"a terminal", terminal, false, true, true},
          Case{"our window up", editor, true, true, false}, Case{"no input grant", editor, false, false, false}}) {
        SCOPED_TRACE(c.label);
        host.answer(QStringLiteral("tesra/frontmost"), QStringLiteral("frontmost"), c.frontmost);
        host.answer(kInput, QStringLiteral("accessibilityTrusted"), c.injection);
        await(c.windowShown ? state->show(platform::Summon::tray) : state->hide());
        const qsizetype chords = host.callsTo(kInput, QStringLiteral("sendCopyChordSafe")).size();
        await(actions().pushToStack());
        EXPECT_EQ(host.callsTo(kInput, QStringLiteral("sendCopyChordSafe")).size() - chords, c.chord ? 1 : 0);
        ASSERT_FALSE(repo->pasteStack().isEmpty());
        EXPECT_EQ(repo->pasteStack().last().content, QStringLiteral("selected words"));
    }
}

// Without a copy the pasteboard still holds what was queued last, so pushing it again only says so; after a copy
// chord the same item is a fresh selection and queues again.
TEST_F(HotkeyActionsTest, PushingTheItemAlreadyLastQueuesItAgainOnlyAfterACopy) {
    addItem(QStringLiteral("older"));
    start();
    repo->settings().setPasteStack(true);
    pasteboard.offer(QString::fromLatin1(platform::flavour::kText), "queued twice");
    struct Case {
        bool windowShown;
        std::pair<QString, QString> second;
        qsizetype stack;
    };
    for (const Case& c :
         {Case{true, {QStringLiteral("Already queued"), QStringLiteral("That item is already last in the stack.")}, 1},
          Case{false, {QStringLiteral("Added to stack"), QStringLiteral("Stack: 2 items.")}, 2}}) {
        SCOPED_TRACE(c.windowShown);
        while (repo->output().stack().pop()) {
        }
        await(c.windowShown ? state->show(platform::Summon::tray) : state->hide());
        notifier.shown.clear();
        await(actions().pushToStack());
        EXPECT_EQ(notices(), (QList<std::pair<QString, QString>>{
                                 {QStringLiteral("Added to stack"), QStringLiteral("Stack: 1 item.")}}));
        notifier.shown.clear();
        await(actions().pushToStack());
        EXPECT_EQ(notices(), (QList<std::pair<QString, QString>>{c.second}));
        EXPECT_EQ(repo->pasteStack().size(), c.stack);
    }
}

// The copy chord changed nothing within its polls: the pasteboard as it was is saved and the editor opens on it.
TEST_F(HotkeyActionsTest, AnnotateSavesThePasteboardWhenTheCopyChangesNothing) {
    addItem(QStringLiteral("older"));
    start();
    pasteboard.offer(QString::fromLatin1(platform::flavour::kText), "selected words");
    await(actions().saveAndAnnotate());
    EXPECT_EQ(host.callsTo(kInput, QStringLiteral("sendCopyChordSafe")).size(), 1);
    ASSERT_TRUE(state->editRequest());
    EXPECT_EQ(state->editRequest()->item.content, QStringLiteral("selected words"));
    EXPECT_TRUE(state->editRequest()->kept);
    EXPECT_TRUE(state->visible());
}

} // namespace
} // namespace tesra::test
