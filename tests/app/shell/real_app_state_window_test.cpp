#include "app/shell/shell_fixture.h"

#include "ui/dialogs/files/file_picker_open.h"

namespace tesra::test {
namespace {

using platform::Summon;

class ShellWindowing : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        addItem(QStringLiteral("first"));
        start();
    }
};

TEST_F(ShellWindowing, PickerOpensByThePointerOrTheCaret) {
    showPicker();
    EXPECT_TRUE(state->visible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), QRect(112, 112, 440, 540)); // 12 px right of and below the pointer
    await(state->hide());

    // At the caret when the preference asks for it; 6 px away, flipped left near the right edge.
    repo->settings().setPasteAtCaret(true);
    host.answer(QStringLiteral("tesra/frontmost"), QStringLiteral("caretScreenPoint"), QVariantList{1915, 500});
    showPicker();
    EXPECT_EQ(window->geometry(), QRect(1469, 506, 440, 540));
    await(state->hide());

    // No caret: the pointer, on the display it is on.
    host.answer(QStringLiteral("tesra/frontmost"), QStringLiteral("caretScreenPoint"), QVariant());
    displays.areas.append(app::WorkArea{{1920, 0}, {1280, 1024}});
    displays.pointerAt = QPoint(3100, 900);
    showPicker();
    EXPECT_EQ(window->geometry(), QRect(3100 - 12 - 440, 900 - 12 - 540, 440, 540));
    await(state->hide());

    // No pointer either: centred on the primary display.
    displays.pointerAt.reset();
    showPicker();
    EXPECT_EQ(window->geometry(), QRect(740, 270, 440, 540));
}

// The window manager gets the full picker's minimum, so a user cannot shrink it until its filter row overlaps;
// the mini picker and the settings, sized by the shell, are not held to it.
TEST_F(ShellWindowing, TheFullPickerHasAMinimumSizeAndTheOtherSurfacesNone) {
    showPicker();
    const QSize minimum = window->minimumSize();
    EXPECT_EQ(minimum, window->surface()->minimumSizeHint());
    EXPECT_GE(minimum.width(), state->popupView()->minimumSizeHint().width());
    EXPECT_GE(minimum.height(), state->popupView()->minimumSizeHint().height());
    EXPECT_GT(minimum.width(), 300);
    window->resize(200, 200);
    EXPECT_EQ(window->size(), minimum) << "shrunk below what the picker fits";

    showPicker(Summon::miniHotkey);
    EXPECT_EQ(window->size(), QSize(340, 84)) << "the mini picker is held to the full one's minimum";
    EXPECT_EQ(window->minimumSize(), QSize(0, 0));

    showPicker();
    EXPECT_EQ(window->minimumSize(), minimum);
    state->popupView()->host().onOpenSettings();
    settle();
    EXPECT_EQ(window->minimumSize(), QSize(0, 0));
    EXPECT_EQ(window->size(), QSize(780, 600));
}

TEST_F(ShellWindowing, MiniPickerFollowsTheResultsAfterTheLastChange) {
    showPicker(Summon::miniHotkey);
    EXPECT_TRUE(state->isMini());
    EXPECT_EQ(window->size(), QSize(340, 84));
    EXPECT_EQ(window->pos(), QPoint(108, 108));

    // The result window fills on a worker thread; each fill that lands is a change too.
    for (int i = 0; i < 30; ++i)
        addItem(QStringLiteral("item %1").arg(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo->matchCount() == 31; }, 10'000));
    time.advance(100);
    addItem(QStringLiteral("one more"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo->matchCount() == 32; }, 10'000));
    settle();
    time.advance(129);
    EXPECT_EQ(window->height(), 84); // still waiting for the changes to settle
    time.advance(1);
    EXPECT_EQ(window->height(), 294); // eight rows at most

    // The history hotkey over the mini picker switches to the full picker instead of hiding.
    await(state->toggle(Summon::historyHotkey));
    EXPECT_TRUE(state->visible());
    EXPECT_FALSE(state->isMini());
    EXPECT_EQ(window->size(), QSize(440, 540));
    await(state->toggle(Summon::historyHotkey));
    EXPECT_FALSE(state->visible());
}

TEST_F(ShellWindowing, MiniPickerNearTheBottomOpensAboveAndKeepsItsBottomEdge) {
    displays.pointerAt = QPoint(500, 1070);
    showPicker(Summon::miniHotkey);
    EXPECT_FALSE(state->miniBelow());
    EXPECT_EQ(window->geometry().bottom() + 1, 1070 - 8);
    for (int i = 0; i < 5; ++i)
        addItem(QStringLiteral("item %1").arg(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo->visible().size() == 6; }, 10'000));
    settle();
    time.advance(app::RealAppState::kMiniRefitMs);
    EXPECT_GT(window->height(), 84);
    EXPECT_EQ(window->geometry().bottom() + 1, 1070 - 8);

    // Leaving the mini picker gives the full picker, centred.
    state->expandFromMini();
    EXPECT_FALSE(state->isMini());
    EXPECT_EQ(window->size(), QSize(440, 540));
}

TEST_F(ShellWindowing, BlurHidesOnlyAfterTheGraceAndWhenNoGuardHolds) {
    showPicker();
    time.advance(399);
    state->onWindowBlur();
    EXPECT_TRUE(state->visible());
    time.advance(1);
    state->onWindowBlur();
    settle();
    EXPECT_FALSE(state->visible());
    EXPECT_FALSE(window->isVisible());

    struct Guard {
        const char* what;
        std::function<std::function<void()>()> hold; // raises the guard, answers how to lower it
    };
    const QList<Guard> guards = {
        {"file picker",
         [] {
             auto scope = std::make_shared<ui::dialogs::FilePickerOpenScope>();
             return [scope]() mutable { scope.reset(); };
         }},
        {"drag under way",
         [this] {
             const quint64 ticket = drags.begin();
             return [this, ticket] { drags.end(ticket); };
         }},
        {"drag ended 399 ms ago",
         [this] {
             drags.end(drags.begin());
             time.advance(399);
             return [] {};
         }},
        {"dialog open",
         [this] {
             state->popupView()->host().onDialogChanged(true);
             return [this] { state->popupView()->host().onDialogChanged(false); };
         }},
        {"pinned",
         [this] {
             state->popupView()->host().onTogglePin();
             return [this] { state->popupView()->host().onTogglePin(); };
         }},
        {"account screen",
         [this] {
             state->setAccountScreenOpen(true);
             return [this] { state->setAccountScreenOpen(false); };
         }},
    };
    for (const Guard& guard : guards) {
        SCOPED_TRACE(guard.what);
        showPicker();
        passGrace();
        const auto lower = guard.hold();
        state->onWindowBlur();
        settle();
        EXPECT_TRUE(state->visible());
        lower();
        passGrace();
        state->onWindowBlur();
        settle();
        EXPECT_FALSE(state->visible());
    }
}

TEST_F(ShellWindowing, FocusWhileMarkedHiddenCountsAsASummon) {
    ASSERT_FALSE(state->visible());
    const int summons = state->summonCount();
    // A focus reported for a window that is not shown is left over from before it was hidden.
    state->onWindowFocus();
    EXPECT_FALSE(state->visible());
    window->show(); // shown behind the shell's back, by the window manager
    state->onWindowFocus();
    EXPECT_TRUE(state->visible());
    EXPECT_EQ(state->summonCount(), summons + 1);
    state->onWindowFocus();
    EXPECT_EQ(state->summonCount(), summons + 1);
    // It counts as a show for the blur grace too.
    state->onWindowBlur();
    EXPECT_TRUE(state->visible());
}

TEST_F(ShellWindowing, EveryHideResetsTheSearchAndTheFirstEverTellsWhereTesraLives) {
    showPicker();
    const int hides = state->hideCount();
    await(state->hide());
    EXPECT_EQ(state->hideCount(), hides + 1);
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].title, QStringLiteral("Tesra is still running"));
    // A Linux desktop has a system tray where a Mac has its menu bar.
    EXPECT_EQ(notifier.shown[0].body, QStringLiteral("It lives in your system tray. Press ") +
                                          repo->prefs().historyHotkey.display(platform::HostOs::Linux) +
                                          QStringLiteral(" to open it anytime."));
    showPicker();
    await(state->hide());
    EXPECT_EQ(notifier.shown.size(), 1);

    // Also not after a restart.
    loadRepo();
    start();
    showPicker();
    await(state->hide());
    EXPECT_EQ(notifier.shown.size(), 1);
}

TEST_F(ShellWindowing, ShowAndHideGoThroughTheHostWhenItAnswers) {
    host.answer(QStringLiteral("tesra/frontmost"), QStringLiteral("frontmost"),
                QVariantMap{{QStringLiteral("bundleId"), QStringLiteral("org.gnome.TextEditor")},
                            {QStringLiteral("name"), QStringLiteral("Text Editor")}});
    host.answer(QStringLiteral("tesra/activate"), QStringLiteral("present"), true);
    host.answer(QStringLiteral("tesra/activate"), QStringLiteral("dismiss"), true);
    host.clearCalls();
    showPicker();
    const auto presents = host.callsTo(QStringLiteral("tesra/activate"), QStringLiteral("present"));
    ASSERT_EQ(presents.size(), 1);
    EXPECT_FALSE(presents[0].arguments.toMap().value(QStringLiteral("activate")).toBool());
    EXPECT_FALSE(window->isVisible()); // the host showed it, not the window manager
    await(state->hide());
    EXPECT_EQ(host.callsTo(QStringLiteral("tesra/activate"), QStringLiteral("dismiss")).size(), 1);
}

} // namespace
} // namespace tesra::test
