/*
 * Drives multi-selection in the popup list and the actions that work on the picked items, together
 * with the bulk bar and the stack bar. A test puts items in `repo`, opens `view`, picks rows by
 * direct taps or real mouse clicks, and reads the outcome from the view's state, the calls `repo`
 * recorded and the newest toast. Where a test changes `repo` behind an open view, it calls
 * notify() and then settle() before looking at the view again. Loops that open one view per round
 * delete it and null the pointer before the next.
 */
#include "popup_fixture.h"

#include "support/coro.h"

#include "ui/popup/bars/bar_parts.h"
#include "ui/popup/bars/bulk_bar.h"
#include "ui/popup/bars/stack_bar.h"
#include "ui/popup/list/virtual_list.h"
#include "widgets/confirm_dialog.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"
#include "widgets/toast_queue.h"

namespace tesra::ui::test {
namespace {

class PopupBulkTest : public PopupFixture {
protected:
    // Calls the view's tap handler directly, so the row need not be scrolled into sight, but it
    // must be a valid index into the results. With the default Ctrl modifier a second pick of the
    // same row takes it out again.
    void pick(int row, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        view->rowTapped(row, view->results().at(row), mods);
        settle();
    }
    // Gives the uids in the order the selection itself holds them. Use inDisplayOrder() where the
    // order of the list matters, because that one asks the view to sort.
    [[nodiscard]] QStringList picked() const {
        QStringList out;
        for (const Tesra& item : view->state().selection.items())
            out.append(item.uid);
        return out;
    }
    [[nodiscard]] QStringList inDisplayOrder() const {
        QStringList out;
        for (const Tesra& item : view->selectionInDisplayOrder())
            out.append(item.uid);
        return out;
    }
    // Needs at least one toast on show, since last() has no answer for an empty list.
    [[nodiscard]] QString lastToast() const { return view->toasts().items().last()->text; }
    // Arguments of the latest text write: the text first, then "true" or "false" for a sensitive
    // write. At least one such write must have been recorded before the call.
    [[nodiscard]] QStringList clipboardWrite() const {
        return repo.callsTo(QStringLiteral("putTextOnClipboard")).last().args;
    }
};

TEST_F(PopupBulkTest, ModifierClicksPickRowsAndShiftExtendsFromTheAnchorWithoutRemoving) {
    fill(6, time.nowSecs());
    open();
    // Nothing has been clicked yet, so the range runs from the anchor at row 0 to row 2 and picks
    // three items.
    pick(2, Qt::ShiftModifier);
    EXPECT_EQ(picked(), (QStringList{QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3")}))
        << "right after opening the anchor is the first row";
    EXPECT_EQ(view->state().selected, 0) << "the anchor stays";
    // Rows 0 to 4 make five items. The three picked before lie inside the new range and are not
    // counted twice.
    pick(4, Qt::ShiftModifier);
    EXPECT_EQ(picked().size(), 5) << "a second range from the same anchor adds, nothing goes";

    pick(1); // Ctrl-click on a picked row takes it out
    EXPECT_FALSE(view->state().selection.contains(QStringLiteral("u2")));
    // A Ctrl-click moves the anchor to the clicked row even when it removes that row, which leaves
    // 5 - 1 = 4 items picked.
    EXPECT_EQ(view->state().selected, 1);
    ASSERT_TRUE(view->bulkBar()->isVisible());
    EXPECT_EQ(view->bulkBar()->countText(), QStringLiteral("4 selected"));

    view->bulkBar()->button(QStringLiteral("Clear"))->tap();
    settle();
    EXPECT_TRUE(view->state().selection.isEmpty());
    EXPECT_FALSE(view->bulkBar()->isVisible());

    mini.set(true);
    pick(0);
    EXPECT_FALSE(view->bulkBar()->isVisible()) << "the mini picker has no bulk bar";
}

// The first Ctrl-click brings the bulk bar above the list; the rows stay where they were, so the second Ctrl-click
// lands on the row it was aimed at, in a list shorter than the window as in a long one scrolled part way.
TEST_F(PopupBulkTest, TheBulkBarLeavesTheRowsWhereTheyAreBetweenTwoClicks) {
    const struct {
        int items;
        int scrolled;
    } cases[] = {{3, 0}, {12, 0}, {12, 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        SCOPED_TRACE(c.scrolled);
        // The expectations below count on row n holding u(n+1) in each round, so the items of the
        // round before must go first.
        repo.items.clear();
        fill(c.items, time.nowSecs());
        open();
        view->list()->jumpTo(c.scrolled);
        settle();
        // After scrolling by 130 the first shown row may be cut by the top edge, so the test aims
        // at the two rows after it.
        const int first = view->list()->shownRows().first();
        // Where rows first+1 and first+2 are on screen before anything is picked.
        QList<QPoint> aims;
        // The points are kept in window coordinates. Coordinates local to a row would move along
        // with it and hide the very shift this test looks for.
        for (int i : {first + 1, first + 2}) {
            QWidget* row = view->list()->rowWidget(i);
            aims.append(row->mapTo(window.get(), QPoint(row->width() / 3, row->height() / 2)));
        }
        // Finds the row that lies under a fixed window point at the moment of the click, as a real
        // mouse would. If the list had moved, another row would be hit and the uids compared below
        // would differ. It returns right after the click, because settling may change which rows
        // are shown.
        const auto ctrlClickAt = [&](QPoint at) {
            for (int i : view->list()->shownRows()) {
                QWidget* row = view->list()->rowWidget(i);
                if (QRect(row->mapTo(window.get(), QPoint(0, 0)), row->size()).contains(at)) {
                    QTest::mouseClick(row, Qt::LeftButton, Qt::ControlModifier, row->mapFrom(window.get(), at));
                    settle();
                    return;
                }
            }
            ADD_FAILURE() << "no row at " << at.y();
        };
        ctrlClickAt(aims[0]);
        ASSERT_TRUE(view->bulkBar()->isVisible());
        ctrlClickAt(aims[1]);
        // With `first` at 0 the aims are rows 1 and 2, which hold u2 and u3, hence the offsets 2
        // and 3.
        EXPECT_EQ(picked(), (QStringList{QStringLiteral("u%1").arg(first + 2), QStringLiteral("u%1").arg(first + 3)}))
            << "the second click hit another row than the one aimed at";

        // Clearing the selection takes the bar away without moving the rows either.
        press(Qt::Key_Escape);
        settle();
        ASSERT_FALSE(view->bulkBar()->isVisible());
        ctrlClickAt(aims[0]);
        EXPECT_EQ(picked(), QStringList{QStringLiteral("u%1").arg(first + 2)});
        // The next round's open() makes a new view, so the old one is destroyed here and the
        // pointer is nulled to keep it from dangling.
        delete view;
        view = nullptr;
    }
}

// Rows Ctrl-clicked from the top of the list: the bar comes in a place of its own above the list, and the first
// row stays whole below it, its title and check mark in sight.
TEST_F(PopupBulkTest, TheBulkBarCoversNoneOfTheFirstRow) {
    for (int items : {3, 12}) {
        SCOPED_TRACE(items);
        repo.items.clear();
        fill(items, time.nowSecs());
        open();
        for (int i : {0, 1, 2}) {
            // The widget is fetched anew on each pass, because the click before may have changed
            // the layout.
            QWidget* row = view->list()->rowWidget(i);
            ASSERT_TRUE(row);
            QTest::mouseClick(row, Qt::LeftButton, Qt::ControlModifier, QPoint(row->width() / 3, row->height() / 2));
            settle();
        }
        ASSERT_EQ(picked().size(), 3);
        ASSERT_TRUE(view->bulkBar()->isVisible());
        // The bar and the rows sit under different parents, so their rectangles can be compared
        // only after mapping both to the window.
        const auto inWindow = [&](const QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
        const QWidget* first = view->list()->rowWidget(0);
        ASSERT_TRUE(first && first->isVisible());
        const QRect row = inWindow(first);
        // QRect::bottom() is top + height - 1. A bar at 0 with height 40 has its bottom at 39, so
        // a row starting at 40 touches the bar without overlap and passes.
        EXPECT_GT(row.top(), inWindow(view->bulkBar()).bottom()) << "the bar sits over the first row";
        EXPECT_TRUE(inWindow(view->list()->viewport()).contains(row)) << "the first row is cut at " << row.top();
        delete view;
        view = nullptr;
    }
}

TEST_F(PopupBulkTest, TheBulkBarOffersCombineAndStackOnlyWhileTheyAreOn) {
    fill(2, time.nowSecs());
    open();
    pick(0);
    EXPECT_EQ(view->bulkBar()->shownLabels(),
              (QStringList{QStringLiteral("Copy"), QStringLiteral("Keep"), QStringLiteral("Tag"),
                           QStringLiteral("Delete"), QStringLiteral("Clear")}));
    // Both features are switched on while the bar is already showing; notify() has to bring in the
    // new buttons without reopening the popup.
    repo.combineOn = true;
    repo.stackOn = true;
    repo.notify();
    settle();
    EXPECT_EQ(view->bulkBar()->shownLabels(),
              (QStringList{QStringLiteral("Copy"), QStringLiteral("Keep"), QStringLiteral("Tag"),
                           QStringLiteral("Delete"), QStringLiteral("Clear"), QStringLiteral("newline"),
                           QStringLiteral("Combine"), QStringLiteral("Stack")}));
    // The chip starts at newline, so three taps walk through the whole cycle and end where it
    // began.
    for (const char* next : {"space", "comma", "newline"}) {
        view->bulkBar()->separatorChip()->tap();
        settle();
        EXPECT_EQ(view->bulkBar()->separatorChip()->options().label, QString::fromLatin1(next));
    }
}

TEST_F(PopupBulkTest, CopyJoinsTextItemsInListOrderAndSaysWhatWasSkipped) {
    const qint64 now = time.nowSecs();
    // The image stands in row 1 between text items, so picking all four rows gives three texts to
    // join and one item to skip.
    repo.items = {textItem(1, now),
                  Tesra{.uid = QStringLiteral("img"), .createdAt = now - 90, .kind = models::Kind::photo},
                  textItem(2, now), textItem(3, now)};
    open();
    // Picked out of order; the copy follows the list.
    for (int row : {3, 1, 0, 2})
        pick(row);
    tesra::test::await(view->bulkCopy());
    // The text comes from rows 0, 2 and 3 although they were picked as 3, 0, 2. The flag is
    // "false" because none of the items is a secret.
    EXPECT_EQ(clipboardWrite(),
              (QStringList{QStringLiteral("item number 1\nitem number 2\nitem number 3"), QStringLiteral("false")}));
    EXPECT_EQ(lastToast(), QStringLiteral("Copied 3 text items as one (1 skipped)"));
    EXPECT_TRUE(view->state().selection.isEmpty());
    EXPECT_EQ(closes, 0);

    // Images only: nothing to merge, and the selection stays for another try.
    pick(1);
    tesra::test::await(view->bulkCopy());
    EXPECT_EQ(lastToast(), QStringLiteral("Only text items can merge"));
    EXPECT_EQ(picked(), QStringList{QStringLiteral("img")});
}

TEST_F(PopupBulkTest, SelectedItemsThatLeftTheListFollowThoseStillInIt) {
    fill(4, time.nowSecs());
    open();
    for (int row : {3, 0, 2})
        pick(row);
    // u4 is already picked when it goes, so the selection now holds an item that has no row.
    repo.items.removeAt(3); // u4 leaves the list (a sync took it away)
    repo.notify();
    settle();
    pick(1);
    // The picks were made in the order u4, u1, u3, u2. The three that still have a row come first
    // in list order, and u4 is put at the end instead of being dropped.
    EXPECT_EQ(inDisplayOrder(),
              (QStringList{QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3"), QStringLiteral("u4")}));
}

TEST_F(PopupBulkTest, CombineJoinsWithTheChosenSeparatorWritesSecretsSensitivelyAndPastesBack) {
    const qint64 now = time.nowSecs();
    repo.items = {textItem(1, now), textItem(2, now, {QStringLiteral("secret")})};
    repo.items[0].content = QStringLiteral("a");
    repo.items[1].content = QStringLiteral("b");
    repo.combineOn = true;
    int picks = 0;
    PopupHost h = hostFor(repo);
    // Counts how often the host is told to paste. It must be once for the whole group, not once
    // per item.
    h.onPicked = [&picks]() -> QCoro::Task<void> {
        ++picks;
        co_return;
    };
    open(h, services());
    pick(1);
    pick(0);
    // Two steps from the starting newline go through space to comma, and the comma joins with a
    // blank after it: "a" and "b" become "a, b". Row 1 was picked first, yet "a" leads.
    view->cycleCombineSep();
    view->cycleCombineSep();
    tesra::test::await(view->combinePaste());
    EXPECT_EQ(clipboardWrite(), (QStringList{QStringLiteral("a, b"), QStringLiteral("true")}))
        << "a secret among them makes the write sensitive";
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(view->state().selection.isEmpty());
}

TEST_F(PopupBulkTest, KeepPromotesOnlyWhatIsNotKeptWithOneSound) {
    const qint64 now = time.nowSecs();
    // The last argument marks u2 as kept already, so of three picked items only u1 and u3 are left
    // to promote.
    repo.items = {textItem(1, now), textItem(2, now, {}, true), textItem(3, now)};
    repo.soundOn = true;
    host.answer(QStringLiteral("tesra/sound"), QStringLiteral("play"), true);
    open();
    for (int row : {0, 1, 2})
        pick(row);
    tesra::test::await(view->bulkPromote());
    const auto promoted = repo.callsTo(QStringLiteral("promote"));
    ASSERT_EQ(promoted.size(), 2);
    EXPECT_EQ(promoted[0].args, (QStringList{QStringLiteral("u1"), QStringLiteral("true")}));
    EXPECT_EQ(promoted[1].args, (QStringList{QStringLiteral("u3"), QStringLiteral("true")}));
    EXPECT_EQ(lastToast(), QStringLiteral("2 promoted to Vault"));
    // The first sound may arrive after bulkPromote() has finished, so the test waits for it. The
    // settle() that follows gives a second sound the chance to show up before the count is
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.callsTo(QStringLiteral("tesra/sound")).isEmpty(); }));
    settle();
    EXPECT_EQ(host.callsTo(QStringLiteral("tesra/sound")).size(), 1);

    pick(1);
    tesra::test::await(view->bulkPromote());
    EXPECT_EQ(lastToast(), QStringLiteral("Already in your Vault"));
    EXPECT_TRUE(view->state().selection.isEmpty());
}

TEST_F(PopupBulkTest, TagAddsTheUserTagWhereItIsMissingAndCountsEveryPickedItem) {
    const qint64 now = time.nowSecs();
    // Both items carry "work", but u1 has it among its automatic tags and u2 among its user tags.
    // Only the user tags decide whether the tag is missing.
    repo.items = {textItem(1, now, {QStringLiteral("work")}), textItem(2, now)};
    repo.items[1].userTags = {QStringLiteral("work")};
    open();
    pick(0);
    pick(1);
    view->bulkTag();
    auto* dialog = view->dialog();
    ASSERT_TRUE(dialog);
    // The real dialog: type the tag and apply.
    auto* input = dialog->findChild<QLineEdit*>();
    ASSERT_TRUE(input);
    QTest::keyClicks(input, QStringLiteral("work"));
    QTest::keyClick(input, Qt::Key_Return);
    // Recording the custom tag serves as the signal that the dialog was applied; settle() then
    // lets the remaining work and the toast come through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !repo.callsTo(QStringLiteral("addCustomTag")).isEmpty(); }));
    settle();
    const auto meta = repo.callsTo(QStringLiteral("updateMeta"));
    ASSERT_EQ(meta.size(), 1) << "u2 has it already; u1 has it only as an automatic tag, so it still gets it";
    EXPECT_EQ(meta[0].args, (QStringList{QStringLiteral("u1"), QStringLiteral("work"), QStringLiteral("-"),
                                         QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")}));
    EXPECT_EQ(lastToast(), QStringLiteral("Tagged 2 items #work")) << "every picked item counts";
    EXPECT_FALSE(view->dialog());
    EXPECT_TRUE(repo.callsTo(QStringLiteral("putOnClipboard")).isEmpty())
        << "the Enter that applied the tag and closed the dialog is not the window's Enter";

    pick(0);
    view->bulkTag();
    input = view->dialog()->findChild<QLineEdit*>();
    QTest::keyClicks(input, QStringLiteral("x"));
    QTest::keyClick(input, Qt::Key_Return);
    // Recorded calls add up over the test, so the second tagging is done when the count reaches 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo.callsTo(QStringLiteral("addCustomTag")).size() == 2; }));
    settle();
    EXPECT_EQ(lastToast(), QStringLiteral("Tagged 1 items #x")) << "the count is written as it is, even for one";
}

TEST_F(PopupBulkTest, DeleteAsksOnlyWhenAKeptItemIsAmongThemAndOneUndoRestoresEveryItem) {
    const qint64 now = time.nowSecs();
    repo.items = {textItem(1, now), textItem(2, now), textItem(3, now, {}, true)};
    // Bytes stored apart from the item itself, to check that undo brings them back along with u2.
    repo.blobs.insert(QStringLiteral("u2"), QByteArray("bytes"));
    open();
    pick(0);
    pick(1);
    view->bulkDelete();
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo.items.size() == 1; })) << "history items only: no question";
    EXPECT_FALSE(view->dialog());
    EXPECT_EQ(lastToast(), QStringLiteral("2 deleted"));
    // Runs the toast's action callback directly; the real click on the toast is tested further
    // down.
    view->toasts().items().last()->onAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo.items.size() == 3; }));
    EXPECT_EQ(repo.blobs.value(QStringLiteral("u2")), QByteArray("bytes"));

    settle();
    // u3 is the kept item, and a single kept item is enough to make the delete ask first.
    pick(2);
    view->bulkDelete();
    auto* confirm = qobject_cast<widgets::ConfirmDialog*>(view->dialog());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->findChild<widgets::TextLabel*>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Delete 1 items?"));
    confirm->findChild<widgets::GhostButton*>(QStringLiteral("confirmConfirm"))->tap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo.items.size() == 2; }));
    settle();
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo.items.size() == 3; })) << "kept items too can be undone";
}

// "Undo" clicked on the bulk delete's toast restores every item, kept ones with their kept state, whether the
// delete asked first or not.
TEST_F(PopupBulkTest, ClickingUndoOnTheBulkDeleteToastRestoresEveryItemAsItWas) {
    const struct {
        const char* name;
        // Entry i belongs to item u(i+1), so the second case keeps u1 and u3 and leaves u2 in the
        // history.
        QList<bool> kept;
    } cases[] = {{"history items", {false, false, false}}, {"two of them kept", {true, false, true}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 now = time.nowSecs();
        repo.items.clear();
        repo.blobs.clear();
        repo.items.append(textItem(9, now)); // not picked, stays
        for (int i = 0; i < c.kept.size(); ++i)
            repo.items.append(textItem(i + 1, now, {}, c.kept[i]));
        repo.blobs.insert(QStringLiteral("u2"), QByteArray("bytes"));
        // A copy taken before the delete, so that each restored item can be compared whole, its
        // kept state included.
        const QList<Tesra> before = repo.items;
        open();
        // Picks by uid rather than by row number, so the test does not depend on where the list
        // places u9.
        for (int row = 0; row < view->results().size(); ++row)
            if (view->results().at(row).uid != QStringLiteral("u9")) pick(row);
        view->bulkDelete();
        // Only the round with kept items asks. In the other one dialog() is null, the cast gives
        // null too, and the tap is skipped.
        if (auto* confirm = qobject_cast<widgets::ConfirmDialog*>(view->dialog()))
            confirm->findChild<widgets::GhostButton*>(QStringLiteral("confirmConfirm"))->tap();
        ASSERT_TRUE(QTest::qWaitFor([&] { return repo.items.size() == 1; }));
        settle();

        ASSERT_TRUE(clickToastAction(QStringLiteral("3 deleted")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return repo.items.size() == 4; })) << "the click restored nothing";
        for (const Tesra& item : before) {
            SCOPED_TRACE(item.uid.toStdString());
            ASSERT_TRUE(repo.byUid(item.uid));
            EXPECT_EQ(*repo.byUid(item.uid), item);
        }
        EXPECT_EQ(repo.blobs.value(QStringLiteral("u2")), QByteArray("bytes"));
        // A click on the toast must use up the pending undo as well, or Ctrl+Z could run it a
        // second time.
        EXPECT_FALSE(view->state().undoAction);
        delete view;
        view = nullptr;
    }
}

TEST_F(PopupBulkTest, TheStackBarShowsTheQueueWhileTheFeatureIsOn) {
    const qint64 now = time.nowSecs();
    fill(3, now);
    // Only built here; it joins the queue further down, once the bar is showing.
    Tesra secret = textItem(9, now, {QStringLiteral("secret")});
    secret.content = QStringLiteral("pa55word");
    repo.stack = {repo.items[0]};
    open();
    EXPECT_FALSE(view->stackBar()->isVisible()) << "off: not shown even with a queue";

    repo.stackOn = true;
    repo.notify();
    settle();
    ASSERT_TRUE(view->stackBar()->isVisible());
    EXPECT_EQ(view->stackBar()->countText(), QStringLiteral("1 queued"));
    // With one entry there is nothing to reverse, so the button is absent until the queue grows.
    EXPECT_FALSE(view->stackBar()->reverseButton());

    // Queuing the selection adds in list order after what waits, the same item a second time too.
    for (int row : {2, 0})
        pick(row);
    view->loadStack();
    settle();
    EXPECT_EQ(lastToast(), QStringLiteral("2 items queued"));
    EXPECT_EQ(repo.callsTo(QStringLiteral("pushStackAll")).last().args,
              (QStringList{QStringLiteral("u1"), QStringLiteral("u3")}));
    // The queue held u1, then u1 and u3 were added, so the secret becomes the fourth entry.
    repo.stack.append(secret);
    repo.notify();
    settle();
    EXPECT_EQ(view->stackBar()->countText(), QStringLiteral("4 queued"));
    ASSERT_TRUE(view->stackBar()->reverseButton());
    QStringList labels;
    for (BarChip* chip : view->stackBar()->chips())
        labels.append(chip->options().label);
    EXPECT_EQ(labels.last(), QStringLiteral("Secret")) << "a secret is never shown by its text";

    // One close glyph takes every entry of that item.
    view->stackBar()->chips().first()->close();
    settle();
    EXPECT_EQ(view->stackBar()->countText(), QStringLiteral("2 queued"));
    view->stackBar()->clearButton()->tap();
    settle();
    EXPECT_FALSE(view->stackBar()->isVisible());
}

} // namespace
} // namespace tesra::ui::test
