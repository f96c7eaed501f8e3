/*
 * Drives the popup's search controls (typed text, tag chips, date sheet, scope and sort) and
 * checks the exact query strings that a recording repository receives. A test changes the view,
 * lets queued work run with settle() or moves the controlled clock on, then compares the newest
 * recorded query with one built by query(). The recorded list grows through a test, so comparing
 * its size before and after a step shows both a missing query and a surplus one. Typed text has to
 * outlast the debounce first, while tag, scope, sort and clear actions show up after settle()
 * alone.
 */
#include "popup_fixture.h"

#include "models/display_labels.h"
#include "ui/dialogs/date_filter/date_filter_sheet.h"
#include "ui/popup/filters/active_filters.h"
#include "ui/popup/filters/collection_strip.h"
#include "ui/popup/filters/scope_bar.h"
#include "ui/popup/filters/slim_controls.h"
#include "ui/popup/list/virtual_list.h"
#include "widgets/hoverable.h"

namespace tesra::ui::test {
namespace {

// Adds nothing to the fixture; GoogleTest takes the suite name from the class, so these tests are
// grouped and filtered under this one.
class PopupQueryTest : public PopupFixture {};

// The query arguments as the recording repository writes them.
QString query(const QString& text, const QString& scope = QStringLiteral("all"),
              const QString& from = QStringLiteral("-"), const QString& to = QStringLiteral("-"),
              const QString& sort = QStringLiteral("relevance")) {
    // The field order is fixed, and "-" marks an open date bound: query(QString()) gives
    // "|all|-|-|relevance". The sort test cuts field 4 out of this form, so a new field placed
    // before the sort would break it.
    return QStringList{text, scope, from, to, sort}.join(u'|');
}

TEST_F(PopupQueryTest, TypingWaitsForTheDebounceAndEachKeystrokeRestartsIt) {
    open();
    ASSERT_EQ(queries(), QStringList{query(QString())}) << "the first frame runs the empty query";
    QTest::keyClicks(view->searchBox(), QStringLiteral("lat"));
    // Stops one millisecond short of the limit, so a debounce that is even slightly too short
    // fails here.
    time.advance(PopupView::kDebounceMs - 1);
    settle();
    EXPECT_EQ(queries().size(), 1) << "nothing before 140 ms";
    // The box now reads "latest oldest notes". The first sort word, "latest", is taken out and
    // becomes the sort "newest"; "oldest" comes second and stays as a search word, which is why
    // the final query is "oldest notes" sorted by newest.
    QTest::keyClicks(view->searchBox(), QStringLiteral("est oldest notes"));
    // About 278 ms have now passed since the first keystrokes, almost two full waits, so a timer
    // that was not restarted would already have sent a query.
    time.advance(PopupView::kDebounceMs - 1);
    settle();
    EXPECT_EQ(queries().size(), 1) << "a keystroke restarts the wait";
    time.advance(1);
    settle();
    EXPECT_EQ(queries().last(), query(QStringLiteral("oldest notes"), QStringLiteral("all"), QStringLiteral("-"),
                                      QStringLiteral("-"), QStringLiteral("newest")));
    EXPECT_EQ(view->state().sort, models::SortMode::relevance) << "a typed sort word changes only this query";
}

TEST_F(PopupQueryTest, TagsFromChipsGoInFrontOfTheWordsAndTheStripShowsThem) {
    const qint64 now = time.nowSecs();
    // Item 3 carries both tags and counts towards both chips: "url" is on items 1 and 3, "code" on
    // items 2 and 3.
    repo.items = {textItem(1, now, {QStringLiteral("url")}), textItem(2, now, {QStringLiteral("code")}),
                  textItem(3, now, {QStringLiteral("code"), QStringLiteral("url")})};
    open();
    // The collections present, in table order, with their counts; the first frame asked for all 36.
    ASSERT_EQ(repo.callsTo(QStringLiteral("tagCounts")).size(), 1);
    EXPECT_EQ(repo.callsTo(QStringLiteral("tagCounts")).first().args.value(1), QStringLiteral("false"));
    auto chips = view->slimControls()->collections()->chips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->label(), QStringLiteral("Links"));
    EXPECT_EQ(chips[0]->count(), 2);
    EXPECT_EQ(chips[1]->label(), QStringLiteral("Code"));

    // The second chip is tapped before "url" is added, so the expected "tag:code tag:url" follows
    // the order of choosing and not the order of the chips.
    chips[1]->tap();
    view->toggleTag(QStringLiteral("url"));
    settle();
    EXPECT_EQ(queries().last(), query(QStringLiteral("tag:code tag:url")));
    EXPECT_TRUE(view->slimControls()->collections()->chips().isEmpty()) << "the strip hides while searching";
    QStringList pills;
    // The clear pill is told apart by its object name before the cast, because static_cast does
    // not check the type and the name is the one thing that separates it from a FilterPill.
    for (QWidget* pill : view->activeFilters()->pills())
        pills.append(pill->objectName() == QStringLiteral("clearTags") ? QStringLiteral("Clear")
                                                                       : static_cast<FilterPill*>(pill)->text());
    EXPECT_EQ(pills, (QStringList{QStringLiteral("#code"), QStringLiteral("#url"), QStringLiteral("Clear")}));

    QTest::keyClicks(view->searchBox(), QStringLiteral("meeting notes"));
    pastDebounce();
    EXPECT_EQ(queries().last(), query(QStringLiteral("tag:code tag:url meeting notes")));

    // Removes the tags but must leave the typed words alone, so the next query still carries
    // "meeting notes".
    view->clearTags();
    settle();
    EXPECT_EQ(queries().last(), query(QStringLiteral("meeting notes")));
    EXPECT_FALSE(view->activeFilters()->isVisible());
}

TEST_F(PopupQueryTest, TheDateFilterBeatsATypedPhraseAndClearingItLetsThePhraseBack) {
    open();
    QTest::keyClicks(view->searchBox(), QStringLiteral("invoice yesterday"));
    pastDebounce();
    const QDate today = time.nowLocal().date();
    // Bounds are local midnights in seconds. Stepping by QDate rather than by 86,400 seconds keeps
    // them right on days when a clock change makes the day 23 or 25 hours long. "yesterday" runs
    // from its own midnight to today's.
    const auto midnight = [](QDate d) { return QDateTime(d, QTime(0, 0)).toSecsSinceEpoch(); };
    const QString yesterdayFrom = QString::number(midnight(today.addDays(-1)));
    const QString todayStart = QString::number(midnight(today));
    EXPECT_EQ(queries().last(), query(QStringLiteral("invoice"), QStringLiteral("all"), yesterdayFrom, todayStart));
    EXPECT_EQ(view->dateChipLabel(), QStringLiteral("yesterday"));

    // The sheet's preset wins over the phrase, which stays as words.
    view->openDateFilter();
    ASSERT_TRUE(view->dialog());
    auto* sheet = qobject_cast<dialogs::DateFilterSheet*>(view->dialog());
    ASSERT_TRUE(sheet);
    // The lookup goes by object name and the click below takes the first match, so the test
    // depends on "Today" staying the first preset in the sheet.
    const auto presets = sheet->findChildren<widgets::Hoverable*>(QStringLiteral("preset"));
    ASSERT_FALSE(presets.isEmpty());
    QTest::mouseClick(presets.first(), Qt::LeftButton); // "Today"
    settle();
    EXPECT_FALSE(view->dialog()) << "picking closes the sheet";
    EXPECT_EQ(view->dateChipLabel(), QStringLiteral("Today"));
    EXPECT_EQ(queries().last(), query(QStringLiteral("invoice yesterday"), QStringLiteral("all"), todayStart,
                                      QString::number(midnight(today.addDays(1)))));

    // Clearing the chip drops the filter; the typed phrase is the window again.
    view->clearDateFilter();
    // The chip has two sources, so clearing works in two steps: the first clear drops the sheet's
    // choice and uncovers the phrase, and the second one below removes the phrase itself.
    settle();
    EXPECT_EQ(view->dateChipLabel(), QStringLiteral("yesterday"));
    EXPECT_EQ(queries().last(), query(QStringLiteral("invoice"), QStringLiteral("all"), yesterdayFrom, todayStart));

    // Clearing a chip that came from the phrase takes the phrase out of the box.
    view->clearDateFilter();
    settle();
    EXPECT_EQ(view->searchText(), QStringLiteral("invoice"));
    EXPECT_FALSE(view->dateChipLabel());
    EXPECT_EQ(queries().last(), query(QStringLiteral("invoice")));
}

TEST_F(PopupQueryTest, AResetClearsEverySearchSettingButACleanOneSendsNothing) {
    fill(80, time.nowSecs());
    open();
    // The opening query is already in the record, so later counts are measured from here and not
    // from zero.
    const int afterStart = int(queries().size());

    // Clean search state: the selection and list still go back to the top, but no query is sent.
    view->move(1);
    view->move(1);
    view->selectAll();
    view->list()->jumpTo(400);
    settle();
    // A changed value of this observable is what sets off the reset, so the second reset below
    // uses 2 and not 1 again.
    hideCount.set(1);
    settle();
    EXPECT_EQ(queries().size(), afterStart);
    EXPECT_EQ(view->state().selected, 0);
    EXPECT_TRUE(view->state().selection.isEmpty());
    EXPECT_EQ(view->list()->offset(), 0);

    // A dirty one: text, tag, range, scope and sort all return to their defaults in one query.
    QTest::keyClicks(view->searchBox(), QStringLiteral("number"));
    view->toggleTag(QStringLiteral("url"));
    view->onScopeChanged(models::Scope::vault);
    view->cycleSort();
    // The clock stands still between the typing and the reset. A search still waiting from the
    // typing would therefore come due in the full debounce advanced at the end of the test.
    settle();
    const int beforeReset = int(queries().size());
    hideCount.set(2);
    settle();
    EXPECT_EQ(queries().size(), beforeReset + 1);
    EXPECT_EQ(queries().last(), query(QString()));
    EXPECT_EQ(view->searchText(), QString());
    EXPECT_TRUE(view->state().activeTags.isEmpty());
    EXPECT_EQ(view->slimControls()->scopeBar()->scope(), models::Scope::all);
    time.advance(PopupView::kDebounceMs);
    settle();
    EXPECT_EQ(queries().size(), beforeReset + 1) << "the reset cancelled the pending search";
}

TEST_F(PopupQueryTest, ScopeSortAndTheCurrentScopeAgainEachRunTheQueryFromTheFirstRow) {
    fill(5, time.nowSecs());
    repo.items[1].promoted = true;
    open();
    view->move(1);
    view->onScopeChanged(models::Scope::vault);
    settle();
    EXPECT_EQ(queries().last(), query(QString(), QStringLiteral("vault")));
    EXPECT_EQ(repo.callsTo(QStringLiteral("tagCounts")).last().args.value(1), QStringLiteral("true"))
        << "the chips count the Vault";
    view->move(1);
    const int sent = int(queries().size());
    // The scope is already the Vault, so the state does not change here; a handler that skipped
    // equal values would send nothing and fail the count.
    view->slimControls()->scopeBar()->segment(models::Scope::vault)->tap();
    settle();
    EXPECT_EQ(queries().size(), sent + 1) << "the current segment runs the query again";
    EXPECT_EQ(view->state().selected, 0);

    QStringList words;
    // Three steps make a full round from relevance through newest and oldest back to relevance.
    // The last step therefore also checks that the button returns to its plain ghost style at the
    // default.
    for (int i = 0; i < 3; ++i) {
        view->cycleSort();
        settle();
        words.append(queries().last().section(u'|', 4));
        const auto* sort = view->slimControls()->sortButton();
        EXPECT_EQ(sort->options().style, view->state().sort == models::SortMode::relevance
                                             ? widgets::GhostStyle::ghost
                                             : widgets::GhostStyle::active);
    }
    EXPECT_EQ(words, (QStringList{QStringLiteral("newest"), QStringLiteral("oldest"), QStringLiteral("relevance")}));
}

TEST_F(PopupQueryTest, TheSortButtonShowsItsWordOnlyWhenTheRowIsWide) {
    open();
    view->cycleSort();
    settle();
    auto* sort = view->slimControls()->sortButton();
    // The width class is asserted before and after the resize, so a moved breakpoint is reported
    // as such and not as a wrong label. In the narrow row the sort word moves to the tooltip.
    ASSERT_TRUE(view->slimControls()->isWide());
    EXPECT_EQ(sort->options().label, QStringLiteral("Newest"));
    window->resize(440, 540);
    settle();
    ASSERT_FALSE(view->slimControls()->isWide());
    EXPECT_EQ(sort->options().label, QString());
    EXPECT_EQ(sort->options().tooltip, QStringLiteral("Sort: Newest"));
}

} // namespace
} // namespace tesra::ui::test
