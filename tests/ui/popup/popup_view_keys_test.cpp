/*
 * Checks which keys the popup takes and what they do, depending on whether the search box, the
 * list, a button or a dialog has the focus. Keys go through the fixture's press(), whose result
 * tells whether the key was taken. Opening the popup puts the focus in the search box, so tests
 * about keys pressed in the list call focusList() first. The last tests follow the selected index
 * as the list shrinks, and the scroll position that makes the next page load.
 */
#include "popup_fixture.h"

#include "ui/popup/header/popup_header.h"
#include "ui/popup/list/virtual_list.h"
#include "util/coro/next_emission.h"
#include "widgets/ghost_button.h"
#include "widgets/toast_queue.h"

#include <QTimer>

namespace tesra::ui::test {
namespace {

class PopupKeysTest : public PopupFixture {
protected:
    // Takes focus away from the search box to the window itself, as a click in the list does.
    void focusList() {
        view->setFocus(Qt::MouseFocusReason);
        // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
        // as failed but runs on.
        ASSERT_TRUE(view->hasFocus());
    }
    // Counts copies of a single row. Joined text from several items is written by another call,
    // putTextOnClipboard, and does not show up here.
    [[nodiscard]] int copies() const { return int(repo.callsTo(QStringLiteral("putOnClipboard")).size()); }
};

TEST_F(PopupKeysTest, ArrowsMoveWithoutWrappingAndEnterCopiesTheSelectedRow) {
    fill(3, time.nowSecs());
    int picked = 0;
    PopupHost h = hostFor(repo);
    h.onPicked = [&picked]() -> QCoro::Task<void> {
        ++picked;
        co_return;
    };
    open(std::move(h), services());
    ASSERT_TRUE(view->searchBox()->hasFocus()) << "the first frame focuses the search box";

    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(view->state().selected, 0) << "no wrap at the top";
    // Four presses on three rows: 0 to 1, 1 to 2, and the other two change nothing.
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(view->state().selected, 2) << "no wrap at the bottom";
    press(Qt::Key_Up, {}, {}, /*repeat=*/true);
    EXPECT_EQ(view->state().selected, 2) << "a held key's repeats are not the window's";

    EXPECT_TRUE(press(Qt::Key_Return));
    // The copy runs asynchronously, so the test waits for onPicked before it reads the recorded
    // call. Row 2 holds u3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picked == 1; }));
    EXPECT_EQ(repo.callsTo(QStringLiteral("putOnClipboard")).last().args, QStringList{QStringLiteral("u3")});
    ASSERT_EQ(view->toasts().items().size(), 1);
    EXPECT_EQ(view->toasts().items().first()->text, QStringLiteral("Copied to clipboard"));
    EXPECT_EQ(closes, 0) << "with onPicked the shell hides and pastes";
}

TEST_F(PopupKeysTest, EnterAndArrowsOnAnEmptyListChangeNothingButEnterIsStillTaken) {
    open();
    EXPECT_TRUE(press(Qt::Key_Return));
    // The keypad's Enter has its own key code and carries the keypad modifier, which must not make
    // the popup treat it as a modified key.
    EXPECT_TRUE(press(Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_TRUE(press(Qt::Key_Down));
    settle();
    EXPECT_EQ(copies(), 0);
    EXPECT_EQ(view->state().selected, 0);
}

TEST_F(PopupKeysTest, EscapeClosesOneLayerAtATime) {
    fill(3, time.nowSecs());
    open();
    // Ctrl+A picks rows only when the search box is without focus; in the box it would select text
    // and leave no selection for the fourth Escape to clear.
    focusList();
    press(Qt::Key_A, Qt::ControlModifier);
    // The menu, the popover and the dialog are all open at once on top of the selection, so each
    // Escape has to choose the uppermost layer and leave the others alone.
    view->openMenu({.anchor = QRect(10, 10, 1, 1), .item = view->results().first()});
    view->openSyncInfo({.anchor = QRect(10, 10, 1, 1), .item = view->results().first()});
    view->openHelp();
    ASSERT_TRUE(view->dialog());

    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(view->state().menuTarget) << "the row menu first";
    EXPECT_TRUE(view->state().syncInfoTarget);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(view->state().syncInfoTarget) << "then the sync popover";
    EXPECT_TRUE(view->dialog());
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(view->dialog()) << "then the dialog";
    EXPECT_EQ(view->state().selection.size(), 3);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_TRUE(view->state().selection.isEmpty()) << "then the multi-selection";
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(closes, 1) << "then the window";
}

TEST_F(PopupKeysTest, TypingFromTheListEditsTheSearchAndStartsTheDebounce) {
    fill(3, time.nowSecs());
    open();
    QTest::keyClicks(view->searchBox(), QStringLiteral("ab"));
    // The caret stands between "a" and "b", so a letter merely appended would give "abX" and fail
    // the check for "aXb".
    view->searchBox()->setCursorPosition(1);
    focusList();

    // A letter goes in at the box's caret, focus moves into the box and the search waits its 140 ms.
    EXPECT_TRUE(press(Qt::Key_X, Qt::ShiftModifier, QStringLiteral("X")));
    EXPECT_EQ(view->searchText(), QStringLiteral("aXb"));
    EXPECT_EQ(view->searchBox()->cursorPosition(), 2);
    EXPECT_TRUE(view->searchBox()->hasFocus());
    // Taken after the key press but before the wait is over, so the one extra query counted next
    // comes from the debounce.
    const int before = int(queries().size());
    pastDebounce();
    EXPECT_EQ(queries().size(), before + 1);

    // Backspace from the list takes the last whole character, wherever the caret was.
    view->searchBox()->setText(QStringLiteral("tag \U0001F600"));
    view->searchBox()->setCursorPosition(0);
    focusList();
    EXPECT_TRUE(press(Qt::Key_Backspace));
    EXPECT_EQ(view->searchText(), QStringLiteral("tag "));
    // In the box, Backspace is the box's own.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // handleKey() is called directly, so the box never sees this event. False means the view
    // leaves the key to the box, and the text stays as it was.
    EXPECT_FALSE(view->handleKey(&backspace));
    EXPECT_EQ(view->searchText(), QStringLiteral("tag "));
}

// The box drops its selection when the list takes the focus; a letter typed from the list still replaces what
// was selected there, as it would in the box.
TEST_F(PopupKeysTest, TypingFromTheListReplacesTheTextSelectedInTheSearchBox) {
    fill(3, time.nowSecs());
    open();
    struct Case {
        const char* text;
        int start;
        int length;
        const char* want;
        int caret;
    };
    // Start, length and caret count QString units, not bytes. In "tag:work draft" 4 and 4 cover
    // "work", and the caret ends at 4 + 1 = 5. In the third text the accented letter is two bytes
    // but one unit, so "au" starts at 5.
    const QList<Case> cases = {
        {"old query", 0, 9, "X", 1},
        {"tag:work draft", 4, 4, "tag:X draft", 5},
        {"caf\u00e9 au lait", 5, 2, "caf\u00e9 X lait", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The selection has to be made while the box has the focus, because losing it afterwards
        // is the situation under test.
        view->searchBox()->setFocus();
        view->searchBox()->setText(QString::fromUtf8(c.text));
        view->searchBox()->setSelection(c.start, c.length);
        focusList();
        EXPECT_TRUE(press(Qt::Key_X, Qt::ShiftModifier, QStringLiteral("X")));
        EXPECT_EQ(view->searchText(), QString::fromUtf8(c.want));
        EXPECT_EQ(view->searchBox()->cursorPosition(), c.caret);
    }

    // A selection left behind no longer applies once the text changed another way.
    view->searchBox()->setFocus();
    view->searchBox()->setText(QStringLiteral("abc"));
    view->searchBox()->setSelection(0, 3);
    focusList();
    // The remembered range covered 0 to 3. Applied to the new text it would give "Xd"; once
    // dropped, the letter goes in at caret 4 and gives "abcdX".
    view->searchBox()->setText(QStringLiteral("abcd"));
    view->searchBox()->setCursorPosition(4);
    EXPECT_TRUE(press(Qt::Key_X, Qt::ShiftModifier, QStringLiteral("X")));
    EXPECT_EQ(view->searchText(), QStringLiteral("abcdX"));
}

TEST_F(PopupKeysTest, ModifiedLettersAndControlCharactersNeverReachTheSearch) {
    fill(2, time.nowSecs());
    open();
    focusList();
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
    };
    // Three kinds of key that must not type: letters held with Ctrl, Alt or Meta, control
    // characters that arrive as text, and a modifier key alone, which has no text. The list has
    // the focus, so a plain letter would reach the search.
    const QList<Case> cases = {
        {Qt::Key_B, Qt::ControlModifier, QStringLiteral("\x02")},
        {Qt::Key_B, Qt::AltModifier, QStringLiteral("b")},
        {Qt::Key_B, Qt::MetaModifier, QStringLiteral("b")},
        {Qt::Key_unknown, {}, QStringLiteral("\x1f")},
        {Qt::Key_Delete, {}, QStringLiteral("\x7f")},
        {Qt::Key_Shift, Qt::ShiftModifier, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        press(c.key, c.mods, c.text);
        EXPECT_EQ(view->searchText(), QString());
    }
    // The one query is the one made on opening.
    EXPECT_EQ(queries().size(), 1);
}

TEST_F(PopupKeysTest, AFocusedButtonTakesEnterAndSpaceBeforeTheKeyTable) {
    fill(2, time.nowSecs());
    open();
    auto* settingsButton = view->header()->findChild<widgets::GhostButton*>(QStringLiteral("settingsButton"));
    ASSERT_TRUE(settingsButton);
    settingsButton->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(settingsButton->hasFocus());
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_TRUE(press(Qt::Key_Space, {}, QStringLiteral(" ")));
    settle();
    // One activation from Return and one from Space.
    EXPECT_EQ(settings, 2);
    EXPECT_EQ(copies(), 0) << "Enter on a focused button is the button's";
    EXPECT_EQ(view->searchText(), QString()) << "Space on a focused button types nothing";
    // Keys the button leaves still reach the table.
    press(Qt::Key_Down);
    EXPECT_EQ(view->state().selected, 1);
}

TEST_F(PopupKeysTest, SelectAllTakesEveryResultUnlessTheSearchBoxHasFocus) {
    fill(4, time.nowSecs());
    open();
    // The text matches all four rows, so the later Ctrl+A in the list still has four results to
    // take.
    QTest::keyClicks(view->searchBox(), QStringLiteral("item"));
    pastDebounce();
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(view->state().selection.isEmpty());
    EXPECT_EQ(view->searchBox()->selectedText(), QStringLiteral("item")) << "the box selected its own text";

    focusList();
    press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(view->state().selection.size(), 4);
    EXPECT_EQ(view->state().selection.items().first().uid, QStringLiteral("u1"));

    // With a dialog open the keys are the dialog's.
    view->openHelp();
    QWidget* sheet = view->dialog();
    ASSERT_TRUE(sheet);
    // Without the dialog Ctrl+K would promote u1 and Down would move the selected row to 1, so
    // both would leave a trace.
    press(Qt::Key_K, Qt::ControlModifier);
    press(Qt::Key_Down);
    EXPECT_TRUE(repo.callsTo(QStringLiteral("promote")).isEmpty());
    EXPECT_EQ(view->state().selected, 0);
    EXPECT_EQ(view->dialog(), sheet);
}

TEST_F(PopupKeysTest, CtrlKKeepsTheSelectedRowAndCtrlFReturnsToTheSearch) {
    fill(2, time.nowSecs());
    open();
    press(Qt::Key_Down);
    EXPECT_TRUE(press(Qt::Key_K, Qt::ControlModifier));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !repo.callsTo(QStringLiteral("promote")).isEmpty(); }));
    EXPECT_EQ(repo.callsTo(QStringLiteral("promote")).first().args,
              (QStringList{QStringLiteral("u2"), QStringLiteral("true")}));

    QTest::keyClicks(view->searchBox(), QStringLiteral("item"));
    focusList();
    EXPECT_TRUE(press(Qt::Key_F, Qt::ControlModifier));
    EXPECT_TRUE(view->searchBox()->hasFocus());
    // Ctrl+F also selects the old search text, so the next letter typed replaces it.
    EXPECT_EQ(view->searchBox()->selectedText(), QStringLiteral("item"));
}

TEST_F(PopupKeysTest, SummonFocusesTheSearchBoxUnlessADialogIsOpen) {
    fill(2, time.nowSecs());
    open();
    focusList();
    // A change of this count stands for one summon. The focus is checked without settle(), so it
    // has to move during the set() call itself.
    summonCount.set(1);
    EXPECT_TRUE(view->searchBox()->hasFocus());
    view->openHelp();
    focusList();
    summonCount.set(2);
    EXPECT_FALSE(view->searchBox()->hasFocus());
}

TEST_F(PopupKeysTest, TheUndoKeyRunsThePendingUndoFromAnywhereWhileItsToastShows) {
    fill(2, time.nowSecs());
    open();
    int undone = 0;
    const auto offer = [&] {
        return view->offerUndo({.text = QStringLiteral("Deleted"), .duration = std::chrono::seconds(5)},
                               [&undone] { ++undone; });
    };
    const widgets::ToastHandle toast = offer();
    ASSERT_TRUE(view->toasts().contains(toast));
    EXPECT_EQ(toast->actionLabel, QStringLiteral("Undo"));
    view->openHelp();
    EXPECT_TRUE(press(Qt::Key_Z, Qt::ControlModifier)) << "also while a dialog has focus";
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(view->toasts().contains(toast));

    // A second offer replaces nothing but itself; once its toast has gone, Ctrl+Z passes through.
    offer();
    // Advances the fixture's clock by the toast's full five seconds, which ends the toast and the
    // undo tied to it.
    time.advance(5000);
    settle();
    EXPECT_FALSE(view->state().undoAction) << "the undo lapses with its toast";
    EXPECT_FALSE(press(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(undone, 1);
}

TEST_F(PopupKeysTest, TheSelectionIsClampedWhenTheListShrinksAndKeptWhileItIsEmpty) {
    fill(5, time.nowSecs());
    open();
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(view->state().selected, 4);
    repo.items.removeLast();
    repo.items.removeLast();
    repo.notify();
    settle();
    // Three rows are left, so index 4 is pulled back to the last valid one, 2.
    EXPECT_EQ(view->state().selected, 2);

    const QList<models::Tesra> kept = repo.items;
    repo.items.clear();
    repo.notify();
    settle();
    EXPECT_EQ(view->state().selected, 2) << "an empty list leaves the index alone";
    repo.items = kept;
    repo.items.removeLast();
    repo.notify();
    settle();
    // Two rows come back, and the kept index 2 is clamped to 1. Had the empty list reset the
    // index, this would be 0.
    EXPECT_EQ(view->state().selected, 1);
}

// The coroutine keeps its own copy of the pointer, but the timer itself must stay alive until the
// wait has ended.
QCoro::Task<void> waitForTimeout(QTimer* gate) { co_await nextEmission(gate, &QTimer::timeout); }

TEST_F(PopupKeysTest, ScrollingNearTheEndLoadsOnePageAtATime) {
    // Loads as pages of 50, 50 and 30, so two further requests bring in everything.
    fill(130, time.nowSecs());
    QTimer gate;
    gate.setSingleShot(true);
    // Holds each page request until the timer fires, which keeps a page in flight for as long as
    // the test needs it.
    repo.pageGate = [&gate] { return waitForTimeout(&gate); };
    open();
    ASSERT_EQ(view->results().size(), 50);
    VirtualList* list = view->list();
    list->jumpTo(list->maxOffset() - PopupView::kPagingDistance - 1);
    settle();
    EXPECT_TRUE(repo.callsTo(QStringLiteral("loadMore")).isEmpty()) << "401 px from the end is not near";
    // Both jumps land within the paging distance while the first request is still held, so the
    // second must not start another.
    list->jumpTo(list->maxOffset() - PopupView::kPagingDistance);
    list->jumpTo(list->maxOffset());
    settle();
    EXPECT_EQ(repo.callsTo(QStringLiteral("loadMore")).size(), 1) << "one page in flight at a time";
    gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->results().size() == 100; }));
    list->jumpTo(list->maxOffset());
    settle();
    EXPECT_EQ(repo.callsTo(QStringLiteral("loadMore")).size(), 2);
    // The last page is let through too: a request still waiting on the gate would outlive the test.
    gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->results().size() == 130; }));
}

TEST_F(PopupKeysTest, MovingDownTheMiniListKeepsTheRowInViewAndLoadsTheNextPageBeforeTheEnd) {
    fill(60, time.nowSecs());
    mini.set(true);
    // Leaves room for about eight rows, so moving down 47 rows has to scroll the list.
    window->resize(340, 8 * PopupView::kMiniRowHeight + 54);
    open();
    ASSERT_TRUE(view->miniList()->isVisible());
    const auto inView = [&] {
        // The row's top edge in list coordinates, with the inset above the first row added. The
        // row is in view when this edge and the bottom edge both lie within the scrolled viewport.
        const int top = view->state().selected * PopupView::kMiniRowHeight + PopupView::kMiniInsetY;
        return top >= view->miniList()->offset() &&
               top + PopupView::kMiniRowHeight <= view->miniList()->offset() + view->miniList()->viewportHeight();
    };
    // Stops at row 47, short of row 49, the last of the first page. All 60 results must be there
    // by then, so the load started before the end was reached, and one request was enough for the
    // remaining ten.
    for (int i = 0; i < 47; ++i) {
        press(Qt::Key_Down);
        settle();
        ASSERT_TRUE(inView()) << "row " << view->state().selected;
    }
    EXPECT_EQ(view->results().size(), 60);
    EXPECT_EQ(repo.callsTo(QStringLiteral("loadMore")).size(), 1);
    // Up from the middle keeps the row in view too.
    for (int i = 0; i < 20; ++i)
        press(Qt::Key_Up);
    settle();
    EXPECT_TRUE(inView());
}

} // namespace
} // namespace tesra::ui::test
