/*
 * Checks what the popup shows and does around its search: row building, merged refreshes, the
 * dialog slot, empty pages, the mini picker, help, the sync chip, toasts and a change of host. A
 * test sets up the fake repository, host and services, opens the view, and reads the widgets back
 * after settle(). Repository changes made after opening are generally announced with notify(),
 * since the view draws from what it last read. Some checks skip the view and call helpSections(),
 * syncChipLook() or lastSyncLabel() directly with fixed input.
 */
#include "popup_fixture.h"

#include "support/coro.h"

#include "ui/coach/coach_targets.h"
#include "ui/popup/empty/empty_state.h"
#include "ui/popup/header/popup_header.h"
#include "ui/popup/header/sync_chip.h"
#include "ui/popup/help/help_sheet.h"
#include "ui/popup/list/load_more_row.h"
#include "ui/popup/list/virtual_list.h"
#include "ui/popup/search/search_field.h"
#include "ui/rows/mini_result_row.h"
#include "ui/rows/result_row.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"
#include "widgets/toast_queue.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace tesra::ui::test {
namespace {

using sync::SyncKind;
using sync::SyncState;

// Carries no members of its own; the separate type gives these tests their own GoogleTest suite
// name.
class PopupViewTest : public PopupFixture {};

TEST_F(PopupViewTest, RowWidgetsExistOnlyForTheRowsInView) {
    fill(1000, time.nowSecs());
    repo.calls.clear();
    open();
    // A thousand loaded results (the window grown page by page) cost what a screenful does.
    for (int i = 0; i < 19; ++i)
        tesra::test::await(repo.loadMore());
    // The pages were loaded on the repository itself, past the view, so it is told to read again.
    // The first page of 50 and 19 more of 50 make the 1000 asserted below.
    repo.notify();
    settle();
    ASSERT_EQ(view->results().size(), 1000);
    VirtualList* list = view->list();
    // The division drops a part row, and scrolling can cut a row at both edges, hence the 2. For
    // example, 60 px rows in a 400 px viewport give 6 + 2 = 8: at offset 59 one pixel of row 0,
    // rows 1 to 6 and part of row 7 are in view.
    const int screenful = list->viewportHeight() / PopupView::kRowHeight + 2;
    EXPECT_LE(list->builtRows(), screenful);
    list->jumpTo(500 * PopupView::kRowHeight);
    settle();
    EXPECT_LE(list->builtRows(), screenful);
    const QList<int> shown = list->shownRows();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), 500);
    // Indexes start at 0 but the filled uids start at 1, so row 500 must show "u501". A reused
    // widget that kept its former item would show another uid.
    auto* row = static_cast<ResultRow*>(list->rowWidget(500));
    EXPECT_EQ(row->fields().item.uid, QStringLiteral("u501")) << "rows are rebound to the index they show";
    EXPECT_FALSE(view->targets().find(QString::fromLatin1(PopupView::kFirstRowKey)))
        << "the tour's first-row target exists only while that row is built";
    list->jumpTo(0);
    // Read without a settle() in between, so building row 0 and registering it as the tour's
    // target must both happen inside jumpTo().
    EXPECT_EQ(view->targets().find(QString::fromLatin1(PopupView::kFirstRowKey)), list->rowWidget(0));
}

TEST_F(PopupViewTest, RefreshesAskedInOneTurnRunOnce) {
    fill(3, time.nowSecs());
    open();
    // The spy is attached after open(), so the refreshes of the opening itself are not counted.
    QSignalSpy refreshes(view, &PopupView::refreshed);
    // Five notifications, a move and a tag toggle make seven causes for a refresh. The event loop
    // does not run between them, so they must fold into a single signal.
    for (int i = 0; i < 5; ++i)
        repo.notify();
    view->move(1);
    view->toggleTag(QStringLiteral("x"));
    settle();
    EXPECT_EQ(refreshes.size(), 1);
}

TEST_F(PopupViewTest, TheDialogSlotReportsEveryCallAndTheScrimClosesIt) {
    open();
    // The slot is already empty, yet the call must still be reported; this is the first false in
    // the list compared at the end.
    view->setDialog(nullptr);
    view->openHelp();
    view->openHelp(); // a second sheet replaces the first
    ASSERT_TRUE(view->dialog());
    // The sheet is centred and kept 20 px from the window's edges.
    const QRect box = view->dialog()->geometry();
    EXPECT_GE(box.top(), 20);
    EXPECT_LE(box.bottom(), view->height() - 20);
    // One pixel of slack is allowed because QRect centres are whole numbers, and an odd and an
    // even width cannot share the same one.
    EXPECT_NEAR(box.center().x(), view->rect().center().x(), 1);

    // A click on the sheet stays there; one on the scrim empties the slot.
    QWidget* layer = view->dialog()->parentWidget();
    // The point lies inside the sheet, whereas the (5, 5) used next falls in the 20 px margin that
    // the sheet keeps free, so that click reaches the layer behind it.
    QTest::mouseClick(view->dialog(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(view->dialog());
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(view->dialog());
    // The reports are, in order, the empty call, the first sheet, its replacement and the scrim
    // click. Replacing a sheet gives one true, with no false in between for the sheet that goes
    // away.
    EXPECT_EQ(dialogReports, (QList<bool>{false, true, true, false}));
    EXPECT_TRUE(view->searchBox()->hasFocus()) << "closing hands the keys back to the search box";
}

TEST_F(PopupViewTest, ToastsShowAboveAnOpenDialog) {
    open();
    view->openHelp();
    view->toasts().show(widgets::ToastMsg{.text = QStringLiteral("Saved")});
    settle();
    // Qt keeps sibling widgets in children() in stacking order, later ones on top, so a higher
    // index means that the toast is drawn above the dialog.
    const QObjectList layers = view->children();
    const auto indexOf = [&](const char* name) {
        for (int i = 0; i < layers.size(); ++i)
            if (layers[i]->objectName() == QLatin1String(name)) return i;
        // A toast stack that was never created gives -1, which cannot be greater than the other
        // index, so the check fails then too.
        return -1;
    };
    EXPECT_GT(indexOf("toastStack"), indexOf("dialogLayer"));
}

TEST_F(PopupViewTest, EmptyViewsSayWhatIsMissing) {
    open();
    // The list area changes its widget with the content. qobject_cast gives null for anything but
    // an empty page, and the ASSERT stops the test before the pointer is used.
    auto* page = qobject_cast<EmptyState*>(view->listArea());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QStringLiteral("Nothing here yet"));

    repo.keepLabel = QStringLiteral("Ctrl + Shift + W");
    view->onScopeChanged(models::Scope::vault);
    settle();
    // The page is looked up again after the scope change, because the earlier pointer need not be
    // the widget now shown.
    page = qobject_cast<EmptyState*>(view->listArea());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QStringLiteral("Nothing kept yet"));
    EXPECT_EQ(page->pillText(), QStringLiteral("Ctrl + Shift + W keeps the last thing you copied"));
    EXPECT_TRUE(page->body().endsWith(QString::fromUtf8("or press ⌘K.")));
    repo.keepLabel.clear();
    repo.notify();
    settle();
    EXPECT_FALSE(page->pillText()) << "no pill without a keep hotkey";

    // No matches: the text as typed (untrimmed), else the tags with "#", else the date chip's label.
    view->onScopeChanged(models::Scope::all);
    QTest::keyClicks(view->searchBox(), QStringLiteral(" qzxjvw "));
    pastDebounce();
    // From here on the same page is read after changes of text and tags, so its title has to be
    // updated in place.
    page = qobject_cast<EmptyState*>(view->listArea());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QString::fromUtf8("No results for “ qzxjvw ”"));
    // The text takes precedence over the tags in the title, so the box has to be empty before the
    // tag wording can appear.
    view->searchBox()->clear();
    view->toggleTag(QStringLiteral("code"));
    view->toggleTag(QStringLiteral("url"));
    settle();
    EXPECT_EQ(page->title(), QString::fromUtf8("No results for “#code #url”"));
    view->clearTags();
    QTest::keyClicks(view->searchBox(), QStringLiteral("yesterday"));
    pastDebounce();
    EXPECT_EQ(page->title(), QString::fromUtf8("No results for “yesterday”"));
}

TEST_F(PopupViewTest, TheEmptyVaultNamesTheKeepKeyInThePlatformsTerms) {
    // The platform is changed on a copy of the services before open() takes them; the page must
    // then name the key as Ctrl+K where the default setup shows ⌘K.
    PopupServices linux = services();
    linux.os = platform::HostOs::Linux;
    open(hostFor(repo), std::move(linux));
    view->onScopeChanged(models::Scope::vault);
    settle();
    auto* page = qobject_cast<EmptyState*>(view->listArea());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->body().endsWith(QStringLiteral("or press Ctrl+K."))) << page->body().toStdString();
}

TEST_F(PopupViewTest, TheMiniPickerListsCompactRowsOrOneLine) {
    // Set before open(), so the view is built in mini mode from the start; the switch back to the
    // full window is tested at the end.
    mini.set(true);
    int expanded = 0;
    PopupHost h = hostFor(repo);
    h.onExpandFromMini = [&expanded]() -> QCoro::Task<void> {
        ++expanded;
        co_return;
    };
    open(std::move(h), services());
    EXPECT_FALSE(view->header()->isVisible());
    EXPECT_FALSE(view->searchField()->helpBadge()->isVisible()) << "no help in the mini picker";
    EXPECT_TRUE(view->searchField()->findChild<KeyBadge*>(QStringLiteral("escBadge"))->isVisible());
    auto* line = view->findChild<widgets::TextLabel*>(QStringLiteral("miniEmpty"));
    ASSERT_TRUE(line && line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Nothing here yet"));
    QTest::keyClicks(view->searchBox(), QStringLiteral("nothing like it"));
    pastDebounce();
    EXPECT_EQ(line->text(), QStringLiteral("No matches"));

    view->searchBox()->clear();
    // Runs the search handler with the empty text, so that the pastDebounce() below covers the
    // return to an empty search. The three items are put in place during that wait.
    view->onSearchChanged(QString());
    fill(3, time.nowSecs());
    // Marks the item at index 1 alone, so the row before it proves that the flag is read per item
    // and not for the list as a whole.
    repo.itemSync.insert(QStringLiteral("u2"), sync::TesraSync::syncing);
    pastDebounce();
    EXPECT_FALSE(line->isVisible());
    auto* second = static_cast<MiniResultRow*>(view->miniList()->rowWidget(1));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->fields().unsynced);
    EXPECT_FALSE(static_cast<MiniResultRow*>(view->miniList()->rowWidget(0))->fields().unsynced);
    ASSERT_TRUE(second->fields().onEdit) << "the editor opens from a row only through onExpandFromMini";

    // Hover selects; a click copies without a selection step.
    second->fields().onHover();
    settle();
    EXPECT_EQ(view->state().selected, 1);
    // Row 1 is still the selected one from the hover, but the tap is on row 2. The copied uid must
    // be "u3", which shows that the tap uses its own row and not the selection.
    static_cast<MiniResultRow*>(view->miniList()->rowWidget(2))->fields().onTap();
    // The tap starts work that finishes later, so the test waits for the close before it reads
    // which item was put on the clipboard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }));
    EXPECT_EQ(repo.callsTo(QStringLiteral("putOnClipboard")).last().args, QStringList{QStringLiteral("u3")});

    // Leaving mini mode brings the full window back.
    mini.set(false);
    settle();
    EXPECT_TRUE(view->header()->isVisible());
    EXPECT_TRUE(view->searchField()->helpBadge()->isVisible());
}

TEST_F(PopupViewTest, TheHelpSheetListsItsSectionsAndScrollsPastItsHeight) {
    struct Case {
        QList<ShortcutHint> global;
        QStringList sections;
    };
    const QStringList fixed{QStringLiteral("SEARCH"), QStringLiteral("KEYBOARD"), QStringLiteral("MOUSE")};
    const QList<Case> cases = {
        {{}, fixed},
        {{{QStringLiteral("Ctrl + Shift + Q"), QStringLiteral("open your history")}},
         fixed + QStringList{QStringLiteral("ANYWHERE IN WINDOWS")}},
    };
    for (const Case& c : cases) {
        // The sheet is built on its own, without a popup around it, which is why a theme has to be
        // attached to it in the next statement.
        HelpSheet sheet(c.global, platform::HostOs::MacOs, true, {}, [] {});
        new theme::TesraTheme(&sheet, theme::TesraColors::light());
        QStringList sections;
        for (auto* label : sheet.findChildren<widgets::TextLabel*>(QStringLiteral("helpSection")))
            sections.append(label->text());
        EXPECT_EQ(sections, c.sections);
        // The preferred height stops at the maximum even though the content needs more; the scroll
        // range checked below is where the remainder goes.
        EXPECT_EQ(sheet.sizeHint().height(), HelpSheet::kMaxHeight) << "the body is taller than 460 px";
        sheet.resize(sheet.sizeHint());
        sheet.show();
        // The scroll range and the column widths come from the layout pass, so pending events must
        // be handled before either is measured.
        QApplication::processEvents();
        EXPECT_GT(sheet.body()->verticalScrollBar()->maximum(), 0) << "and scrolls";
        // Keys keep their 128 px column, whatever a description needs.
        for (auto* keys : sheet.findChildren<widgets::TextLabel*>(QStringLiteral("helpKeys")))
            EXPECT_EQ(keys->width(), HelpSheet::kKeysColumn);
    }

    // Key chords follow the platform.
    const auto keysOf = [](platform::HostOs os) {
        // Collects the keys of the rows in all sections into one list. The global shortcuts are
        // passed as empty, so a match can come only from the built-in rows.
        QStringList keys;
        for (const HelpSection& section : helpSections({}, os, true))
            for (const ShortcutHint& row : section.rows)
                keys.append(row.keys);
        return keys;
    };
    EXPECT_TRUE(keysOf(platform::HostOs::MacOs).contains(QString::fromUtf8("⌘K")));
    EXPECT_TRUE(keysOf(platform::HostOs::MacOs).contains(QString::fromUtf8("⌘-click")));
    EXPECT_TRUE(keysOf(platform::HostOs::Linux).contains(QStringLiteral("Ctrl+K")));
    EXPECT_TRUE(keysOf(platform::HostOs::Linux).contains(QStringLiteral("Ctrl-click")));
    EXPECT_TRUE(keysOf(platform::HostOs::Linux).contains(QStringLiteral("Ctrl+Z")));
    // So does the name of the place where the global shortcuts work.
    const QList<ShortcutHint> global = {{QStringLiteral("Ctrl + Shift + Q"), QStringLiteral("open your history")}};
    EXPECT_EQ(helpSections(global, platform::HostOs::MacOs, true).last().title, QStringLiteral("ANYWHERE IN WINDOWS"));
    EXPECT_EQ(helpSections(global, platform::HostOs::Linux, true).last().title,
              QStringLiteral("ANYWHERE ON THE DESKTOP"));
}

TEST_F(PopupViewTest, TheHelpBadgeOpensTheSheetWithTheShellsShortcutsAndItsLinkOpensHelp) {
    PopupHost h = hostFor(repo);
    // Filled in before the host is moved into open(). The one entry adds a section to the three
    // fixed ones, which gives the 4 counted below.
    h.globalShortcuts = {{QStringLiteral("Ctrl + Shift + Q"), QStringLiteral("open your history")}};
    open(std::move(h), services());
    view->searchField()->helpBadge()->tap();
    auto* sheet = qobject_cast<HelpSheet*>(view->dialog());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChildren<widgets::TextLabel*>(QStringLiteral("helpSection")).size(), 4);
    sheet->findChild<widgets::LearnMore*>(QStringLiteral("helpEveryShortcut"))->tap();
    // Comparing the whole list checks the address and also that a single tap launched exactly one
    // link.
    EXPECT_EQ(launched, QList<QUrl>{QUrl(QStringLiteral("https://help/help.shortcuts"))});
    sheet->findChild<widgets::GhostIconButton*>(QStringLiteral("helpClose"))->tap();
    EXPECT_FALSE(view->dialog());
}

// Enter pastes while "Paste directly on select" is on and only copies while it is off; the sheet says which, as
// the setting stands when it opens (and without a shell that pastes, it copies).
TEST_F(PopupViewTest, TheHelpSheetSaysWhatEnterDoesUnderTheCurrentSetting) {
    bool pastes = true;
    PopupHost h = hostFor(repo);
    // Captures the flag by reference, so the later change of the variable reaches the view without
    // handing it a new host.
    h.pickPastes = [&pastes] { return pastes; };
    open(std::move(h), services());
    const auto enterSays = [this] {
        // Opens a new sheet on each call and closes it before returning, because the wording is
        // settled when a sheet opens; one left open would go on showing the former setting.
        view->searchField()->helpBadge()->tap();
        auto* sheet = qobject_cast<HelpSheet*>(view->dialog());
        QString said;
        const auto keys = sheet->findChildren<widgets::TextLabel*>(QStringLiteral("helpKeys"));
        const auto descriptions = sheet->findChildren<widgets::TextLabel*>(QStringLiteral("helpDescription"));
        // Keys and descriptions are two separate lists matched by position, which holds as long as
        // each row creates one of both in the same order. Without an "Enter" row the result stays
        // empty and the comparison fails.
        for (qsizetype i = 0; i < keys.size() && i < descriptions.size(); ++i)
            if (keys[i]->text() == QStringLiteral("Enter")) said = descriptions[i]->text();
        sheet->findChild<widgets::GhostIconButton*>(QStringLiteral("helpClose"))->tap();
        return said;
    };
    EXPECT_EQ(enterSays(), QStringLiteral("paste the selected item into the app you were in"));
    pastes = false;
    EXPECT_EQ(enterSays(), QStringLiteral("copy the selected item"));

    // This host is set up without pickPastes, so the sheet must fall back to the copy wording.
    view->setHost(hostFor(repo));
    EXPECT_EQ(enterSays(), QStringLiteral("copy the selected item"));
}

TEST_F(PopupViewTest, TheSyncChipSaysTheFirstStateThatApplies) {
    struct Case {
        SyncChipFields fields;
        SyncChipLook::Indicator indicator;
        const char* text;
    };
    // The inputs overlap on purpose, since the order of the checks is what is tested. The first
    // three are all pending with 3 items, yet the running upload or sync wins over "3 pending",
    // and local wins over synced. An upload fraction of 0.426 rounds to 43%, a fraction of 0 while
    // busy shows a spinner instead of 0%, and no fraction at all reads "Syncing…".
    const QList<Case> cases = {
        {{.state = {SyncKind::pending, 3}, .uploadFraction = 0.426},
         SyncChipLook::Indicator::progress,
         "Uploading 43%"},
        {{.state = {SyncKind::pending, 3}, .busy = true, .uploadFraction = 0.0},
         SyncChipLook::Indicator::spinner,
         "Uploading…"},
        {{.state = {SyncKind::pending, 3}, .busy = true}, SyncChipLook::Indicator::spinner, "Syncing…"},
        {{.state = SyncState::synced(), .local = true}, SyncChipLook::Indicator::ring, "Local only"},
        {{.state = SyncState::synced()}, SyncChipLook::Indicator::dot, "Synced"},
        {{.state = {SyncKind::pending, 3}}, SyncChipLook::Indicator::pendingIcon, "3 pending"},
        {{.state = SyncState::offline()}, SyncChipLook::Indicator::offlineIcon, "Offline"},
        {{.state = {SyncKind::quotaFull, 7}}, SyncChipLook::Indicator::pendingIcon, "7 not synced"},
    };
    for (const Case& c : cases) {
        // Adds the expected text to failure messages, as otherwise a failure in the loop would not
        // tell which case it belongs to.
        SCOPED_TRACE(c.text);
        const SyncChipLook look = syncChipLook(c.fields);
        EXPECT_EQ(look.indicator, c.indicator);
        EXPECT_EQ(look.text, QString::fromUtf8(c.text));
    }

    // A fixed present makes the ages exact: 3 seconds read as "just now", 300 seconds are 5
    // minutes, and 4 * 86,400 seconds are four days, old enough for a date. An empty optional
    // stands for never synced.
    const qint64 now = 1'750'000'000;
    const auto at = [](qint64 secs) { return std::optional(QDateTime::fromSecsSinceEpoch(secs)); };
    EXPECT_EQ(lastSyncLabel(std::nullopt, now), QString::fromUtf8("Not synced yet · click to sync"));
    EXPECT_EQ(lastSyncLabel(at(now - 3), now), QString::fromUtf8("Last synced just now · click to sync"));
    EXPECT_EQ(lastSyncLabel(at(now - 300), now), QString::fromUtf8("Last synced 5m ago · click to sync"));
    const QString old = lastSyncLabel(at(now - 4 * 86'400), now);
    EXPECT_TRUE(old.startsWith(QStringLiteral("Last synced "))) << old.toStdString();
    EXPECT_FALSE(old.contains(QStringLiteral(" ago"))) << "a date takes no \"ago\"";
}

TEST_F(PopupViewTest, TheSyncChipActsAndExplainsOnlyWhileSyncIsOn) {
    open();
    SyncChip* chip = view->header()->chip();
    EXPECT_FALSE(chip->hasTooltip());
    EXPECT_FALSE(chip->isTappable());
    EXPECT_EQ(chip->look().text, QStringLiteral("Local only")) << "no account: nothing is synced";

    repo.syncOn = true;
    repo.syncState = {SyncKind::pending, 2};
    // The repository fields are plain values that the view does not watch, so the change reaches
    // the chip through this call. The chip pointer taken earlier stays in use, so the chip must
    // update in place.
    repo.notify();
    settle();
    EXPECT_TRUE(chip->hasTooltip());
    EXPECT_EQ(chip->look().text, QStringLiteral("2 pending"));
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(repo.callsTo(QStringLiteral("syncNow")).size(), 1);
}

TEST_F(PopupViewTest, TheLoadMoreRowCountsShownRowsAgainstMatches) {
    fill(213, time.nowSecs());
    open();
    auto* more = view->findChild<LoadMoreRow*>(QStringLiteral("loadMore"));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->countText(), QStringLiteral("50 of 213"));
    more->tap();
    // The tap returns before the next page has arrived, so the test polls until the second 50 rows
    // have joined the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->results().size() == 100; }));
    EXPECT_EQ(more->countText(), QStringLiteral("100 of 213"));
}

TEST_F(PopupViewTest, CopyWithoutOnPickedClosesAndKeepingPlaysTheSoundOnlyWhenKeeping) {
    const qint64 now = time.nowSecs();
    // One text item and one photo: the kind picks the wording of the copy toast, here "Image
    // copied".
    repo.items = {textItem(1, now), Tesra{.uid = QStringLiteral("p"), .kind = models::Kind::photo}};
    repo.soundOn = true;
    // Prepares a reply for the platform's sound channel, so that the request made when an item is
    // kept gets an answer.
    host.answer(QStringLiteral("tesra/sound"), QStringLiteral("play"), true);
    open();
    tesra::test::await(view->copy(repo.items[1]));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(view->toasts().items().last()->text, QStringLiteral("Image copied"));

    tesra::test::await(view->promote(repo.items[0]));
    EXPECT_EQ(view->toasts().items().last()->text, QStringLiteral("Promoted to Vault"));
    EXPECT_TRUE(bool(view->toasts().items().last()->iconBuilder)) << "the gem is drawn, not a glyph";
    // The sound request may come after promote() has finished, so it is waited for and not checked
    // at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.callsTo(QStringLiteral("tesra/sound")).isEmpty(); }));
    // Forgets the first sound, so the final check concerns only the step that takes the item out
    // again.
    host.clearCalls();
    tesra::test::await(view->promote(repo.items[0])); // now kept: taking out
    EXPECT_EQ(view->toasts().items().last()->text, QStringLiteral("Removed from Vault"));
    // Gives a late sound request the chance to arrive; without this the empty list could merely
    // mean that the check came too early.
    settle();
    EXPECT_TRUE(host.callsTo(QStringLiteral("tesra/sound")).isEmpty());
}

TEST_F(PopupViewTest, ObservablesTheHostHandsAnewAreFollowedAndTheOldOnesLetGo) {
    open();
    Observable<int> otherSummon{0};
    PopupHost h = hostFor(repo);
    // The host carries the address of the observable, so the view has to subscribe to a different
    // object here, not just read a new value.
    h.summonSignal = &otherSummon;
    view->setHost(h);
    // Takes the focus away from the search box first; otherwise it could still be there from the
    // opening, and the next check would say nothing about the old signal.
    view->setFocus();
    summonCount.set(5);
    EXPECT_FALSE(view->searchBox()->hasFocus()) << "the old signal was let go";
    otherSummon.set(1);
    EXPECT_TRUE(view->searchBox()->hasFocus());
}

} // namespace
} // namespace tesra::ui::test
