/*
 * Checks the popup's row menu and sync popover, first as plain functions and then through a live
 * view. The plain tests compare the entries, positions, heights and texts that the functions
 * return. The fixture tests fill repo, call open(), open a card through openMenu or openSyncInfo
 * and tap its controls. The outcome is read from the view's state, its toasts and the calls repo
 * recorded. settle() or qWaitFor comes between an action and its check, and a repo change made
 * after open() is followed by notify().
 */
#include "popup_fixture.h"

#include "support/coro.h"

#include "ui/popup/layers/overlay_layer.h"
#include "ui/popup/menu/row_menu.h"
#include "ui/popup/sync/refusal_texts.h"
#include "ui/popup/sync/sync_popover.h"
#include "ui/tiles/menu_row.h"
#include "widgets/ghost_button.h"
#include "widgets/toast_queue.h"

namespace tesra::ui::test {
namespace {

class PopupMenusTest : public PopupFixture {
protected:
    // Looks the card up afresh on each call, so it also tells whether a menu is open: the cast
    // gives null when there is no card or the card is not a RowMenu.
    [[nodiscard]] RowMenu* menu() const { return qobject_cast<RowMenu*>(view->menuCard()); }
    // Needs an open menu, since menu() is used unchecked. Null means that no row of the page now
    // shown has this label, which is how tests assert that an entry is missing.
    [[nodiscard]] MenuRow* entry(const QString& label) const {
        for (MenuRow* row : menu()->rows())
            if (row->options().label == label) return row;
        return nullptr;
    }
    // Opens a row's menu as a right-click at `at` (window coordinates) would.
    void rightClick(QPoint at, int row = 0) {
        // A pointer has no extent, so the anchor is an empty rectangle at the global position. row
        // must be a valid index into the results.
        view->openMenu(
            {.anchor = QRect(view->mapToGlobal(at), QSize(0, 0)), .atPointer = true, .item = view->results().at(row)});
        settle();
    }
    [[nodiscard]] QString lastToast() const { return view->toasts().items().last()->text; }
};

// The lists are compared whole, order included. In these cases Copy and Delete need atPointer,
// Copy as needs text that is not tagged secret, Remind needs reminders on, and Retry sync needs a
// blocked item.
TEST(RowMenuEntries, FollowHowTheMenuOpenedAndWhatTheItemIs) {
    using E = MenuEntry;
    const Tesra text{.uid = QStringLiteral("t"), .content = QStringLiteral("hello")};
    const Tesra secret{.uid = QStringLiteral("s"), .tags = {QStringLiteral("secret")}, .content = QStringLiteral("x")};
    const Tesra photo{.uid = QStringLiteral("p"), .kind = models::Kind::photo};
    const Tesra file{.uid = QStringLiteral("f"), .kind = models::Kind::file};
    const Tesra kept = text.copyWith({.promoted = true});
    const struct {
        const char* name;
        Tesra item;
        bool atPointer;
        bool reminders;
        bool blocked;
        QList<E> entries;
    } cases[] = {
        {"right-click on text", text, true, false, false, {E::copy, E::edit, E::keep, E::share, E::copyAs, E::remove}},
        {"more button on text", text, false, false, false, {E::edit, E::keep, E::share, E::copyAs}},
        {"a secret", secret, true, false, false, {E::copy, E::edit, E::keep, E::share, E::remove}},
        {"a photo", photo, false, false, false, {E::edit, E::keep, E::share}},
        {"a file", file, false, true, false, {E::edit, E::keep, E::share, E::remind}},
        {"refused by the server",
         kept,
         false,
         true,
         true,
         {E::edit, E::keep, E::share, E::copyAs, E::remind, E::retrySync}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowMenuEntries(c.item, c.atPointer, c.reminders, c.blocked), c.entries) << c.name;
}

// The expected origins fit a 150 px card, 2 px from a pointer, 4 px from a button and 6 px from
// the window's sides. For the button, 400 + 24 - 150 = 274 and 100 + 24 + 4 = 128. Near the
// bottom, 600 + 2 + 192 passes 680, so the card goes above, at 600 - 2 - 192 = 406.
TEST(OverlayPlacement, KeepsCardsInsideTheWindow) {
    const QSize window(520, 680);
    const struct {
        const char* name;
        QRect anchor;
        bool atPointer;
        int height;
        QPoint origin;
    } menus[] = {
        {"under the pointer", QRect(100, 100, 0, 0), true, 192, QPoint(100, 102)},
        {"right-aligned under the button", QRect(400, 100, 24, 24), false, 132, QPoint(274, 128)},
        {"above the pointer near the bottom", QRect(100, 600, 0, 0), true, 192, QPoint(100, 406)},
        {"shifted left near the right edge", QRect(500, 100, 0, 0), true, 192, QPoint(364, 102)},
        {"never past the left edge", QRect(2, 100, 0, 0), true, 192, QPoint(6, 102)},
    };
    for (const auto& m : menus)
        EXPECT_EQ(menuOrigin(m.anchor, m.atPointer, m.height, window), m.origin) << m.name;
    // The last argument is the card's width: 520 - 6 - 180 = 334 here, and 424 - 180 = 244 for the
    // button below.
    EXPECT_EQ(menuOrigin(QRect(500, 100, 0, 0), true, 192, window, 180), QPoint(334, 102))
        << "a wider card keeps its 6 px from the right edge";
    EXPECT_EQ(menuOrigin(QRect(400, 100, 24, 24), false, 132, window, 180), QPoint(244, 128))
        << "a wider card still ends at the button's right edge";

    const QRect badge(480, 560, 20, 16);
    // Below the badge the card would start at 560 + 16 + 4 = 580 and end at 708, past 680, so it
    // goes above: 560 - 4 - 128 = 428. The second badge gives 550 and an end at 658, which fits.
    EXPECT_EQ(popoverOrigin(badge, SyncPopover::placementHeight(409), window), QPoint(284, 428))
        << "a 409 popover is placed as 128 px high: above, since below would pass the bottom";
    EXPECT_EQ(popoverOrigin(QRect(480, 530, 20, 16), SyncPopover::placementHeight(400), window), QPoint(284, 550))
        << "a 108 px popover still fits below";
    // These heights agree with 30 px a row plus 12 px: 6 * 30 + 12 = 192, and the 132 used above
    // is four rows. The header adds 22 px.
    EXPECT_EQ(rowMenuHeight(6, false), 192);
    EXPECT_EQ(rowMenuHeight(6, true), 214) << "five forms, Back and the header";
}

TEST_F(PopupMenusTest, ARightClickMenuCopiesAsSingleLineAndTheFirstClickOutsideOnlyCloses) {
    const qint64 now = time.nowSecs();
    repo.items = {textItem(1, now)};
    // The double space, line break, tab and trailing blanks are there because Single line must
    // fold each run to one space and trim the end.
    repo.items[0].content = QStringLiteral("first  line\n\tsecond line   ");
    open();
    rightClick(QPoint(200, 300));
    ASSERT_TRUE(menu());
    EXPECT_EQ(menu()->labels(),
              (QStringList{QStringLiteral("Copy"), QStringLiteral("Edit"), QStringLiteral("Keep forever"),
                           QStringLiteral("Share"), QStringLiteral("Copy as"), QStringLiteral("Delete")}));
    const QPoint topLeft = menu()->geometry().topLeft();
    EXPECT_EQ(topLeft, QPoint(200, 302)) << "2 px under the pointer";

    entry(QStringLiteral("Copy as"))->tap();
    settle();
    ASSERT_TRUE(menu()) << "the menu stays open on its second page";
    EXPECT_TRUE(menu()->copyAsPage());
    EXPECT_EQ(menu()->labels(),
              (QStringList{QStringLiteral("Back"), QStringLiteral("Plain text"), QStringLiteral("UPPERCASE"),
                           QStringLiteral("lowercase"), QStringLiteral("Title Case"), QStringLiteral("Single line")}));
    entry(QStringLiteral("Back"))->tap();
    settle();
    ASSERT_TRUE(menu());
    EXPECT_FALSE(menu()->copyAsPage());

    entry(QStringLiteral("Copy as"))->tap();
    settle();
    entry(QStringLiteral("Single line"))->tap();
    // The copy may reach repo some time after the tap, so the test waits for the recorded call
    // before it reads last().
    ASSERT_TRUE(QTest::qWaitFor([&] { return !repo.callsTo(QStringLiteral("putTextOnClipboard")).isEmpty(); }));
    settle();
    EXPECT_EQ(repo.callsTo(QStringLiteral("putTextOnClipboard")).last().args,
              (QStringList{QStringLiteral("first line second line"), QStringLiteral("false")}));
    EXPECT_EQ(lastToast(), QStringLiteral("Copied as Single line"));
    EXPECT_FALSE(view->state().menuTarget);
    EXPECT_EQ(closes, 0) << "the window stays and nothing is pasted back";

    // A click outside the card closes the menu and reaches nothing below it.
    rightClick(QPoint(200, 300));
    // The click goes to the card's parent, whose coordinates the card's geometry uses. The card
    // starts at (200, 302) and is 192 px high, so (10, 640) lies left of it and below it.
    QWidget* layer = view->menuCard()->parentWidget();
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(10, 640));
    settle();
    EXPECT_FALSE(view->state().menuTarget);
    EXPECT_TRUE(repo.callsTo(QStringLiteral("putOnClipboard")).isEmpty());
}

// A kept item's menu says "Take out of the Vault" whole, wherever it opens: the card grows to its longest label
// and stays inside the window.
TEST_F(PopupMenusTest, EveryEntryOfAKeptItemsMenuIsShownWhole) {
    repo.items = {textItem(1, time.nowSecs(), {}, true)};
    repo.remindersOn = true;
    open();
    // The second point is 4 px from the right edge, where the card has to shift left to keep its
    // margin.
    for (const QPoint at : {QPoint(40, 300), QPoint(view->width() - 4, 300)}) {
        rightClick(at);
        ASSERT_TRUE(menu());
        ASSERT_TRUE(entry(QStringLiteral("Take out of the Vault")));
        // A row narrower than its size hint would cut its label, so the rows are measured one by
        // one, not just the longest.
        for (const MenuRow* row : menu()->rows())
            EXPECT_GE(row->width(), row->sizeHint().width()) << row->options().label.toStdString();
        EXPECT_GE(menu()->x(), 6);
        EXPECT_LE(menu()->geometry().right() + 1, view->width() - 6) << "6 px from the right edge";
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        view->handleKey(&escape);
        settle();
        ASSERT_FALSE(menu());
    }
}

TEST_F(PopupMenusTest, MenuEntriesRunTheirActionsAndARetryIsAnnounced) {
    fill(2, time.nowSecs());
    repo.remindersOn = true;
    repo.itemSync.insert(QStringLiteral("u1"), sync::TesraSync::blocked);
    open();
    // atPointer is left at its default, which opens the menu the way the more button does. The
    // card's right edge is then 480 + 24 = 504.
    view->openMenu(
        {.anchor = QRect(view->mapToGlobal(QPoint(480, 100)), QSize(24, 24)), .item = view->results().first()});
    settle();
    ASSERT_TRUE(menu());
    EXPECT_FALSE(entry(QStringLiteral("Copy"))) << "the row's own button copies";
    EXPECT_FALSE(entry(QStringLiteral("Delete")));
    EXPECT_EQ(menu()->geometry().right() + 1, 504) << "its right edge lines up with the button's";
    entry(QStringLiteral("Retry sync"))->tap();
    settle();
    EXPECT_EQ(repo.callsTo(QStringLiteral("retrySync")).size(), 1);
    EXPECT_EQ(lastToast(), QStringLiteral("Retrying sync"));

    rightClick(QPoint(100, 100));
    entry(QStringLiteral("Keep forever"))->tap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !repo.callsTo(QStringLiteral("promote")).isEmpty(); }));
    rightClick(QPoint(100, 100), 1);
    entry(QStringLiteral("Delete"))->tap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo.items.size() == 1; }));
}

TEST(RefusalTexts, SayWhyAndHowLongAgo) {
    const qint64 now = 1'700'000'000;
    EXPECT_EQ(refusalReason(403), QStringLiteral("Confirm your email to sync"));
    EXPECT_EQ(refusalReason(409), QStringLiteral("A newer copy exists elsewhere"));
    EXPECT_EQ(refusalReason(400), QStringLiteral("Sync error"));
    // 120 s gives minutes and 2 s is too short to count, while after four days the text holds a
    // date.
    EXPECT_EQ(refusedAgo(now - 120, now), QStringLiteral("refused 2m ago"));
    EXPECT_EQ(refusedAgo(now - 2, now), QStringLiteral("refused just now"));
    EXPECT_FALSE(refusedAgo(now - 4 * 86'400, now).endsWith(QStringLiteral(" ago"))) << "a date takes no \"ago\"";
}

TEST_F(PopupMenusTest, TheSyncPopoverExplainsARefusalRetriesAndClosesWhenTheRefusalClears) {
    fill(2, time.nowSecs());
    repo.itemSync.insert(QStringLiteral("u1"), sync::TesraSync::blocked);
    repo.rejections.insert(QStringLiteral("u1"), {.rejectedAt = time.nowSecs() - 120, .status = 409});
    open();
    // Opens the popover on the first item and returns null if the card is missing or of another
    // type. The anchor ends at 100 + 16, so the card starts 4 px lower, at 120.
    const auto openPopover = [&] {
        view->openSyncInfo(
            {.anchor = QRect(view->mapToGlobal(QPoint(300, 100)), QSize(20, 16)), .item = view->results().first()});
        settle();
        return qobject_cast<SyncPopover*>(view->popoverCard());
    };
    SyncPopover* popover = openPopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->reason(), QStringLiteral("A newer copy exists elsewhere"));
    EXPECT_TRUE(popover->hasSubLine());
    EXPECT_EQ(popover->ageText(), QStringLiteral("refused 2m ago"));
    EXPECT_EQ(popover->geometry().topLeft(), QPoint(284, 120)) << "236 px from the right edge at most";

    popover->findChild<widgets::GhostButton*>(QStringLiteral("popoverRetry"))->tap();
    settle();
    EXPECT_FALSE(view->popoverCard());
    EXPECT_EQ(repo.callsTo(QStringLiteral("retrySync")).size(), 1);
    EXPECT_EQ(lastToast(), QStringLiteral("Retrying sync"));

    // The retry closed the first popover, so it is opened again. This time the cleared rejection
    // and notify() have to close it without a tap.
    ASSERT_TRUE(openPopover());
    repo.rejections.clear();
    repo.notify();
    settle();
    EXPECT_FALSE(view->popoverCard()) << "no stale text once the refusal has cleared";
    EXPECT_FALSE(view->state().syncInfoTarget);
}

} // namespace
} // namespace tesra::ui::test
