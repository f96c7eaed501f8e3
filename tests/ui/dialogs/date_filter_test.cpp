/*
 * Checks how the date filter sheet turns presets and calendar taps into date ranges, with the zone
 * pinned to New York and the clock held at 15:00 on 20 March 2025. The fixture opens a sheet whose
 * callbacks append to `picks` and count `closes`; the tests click through it and then read those
 * records. The grid and day-range tests call the calendar's static functions directly. Expected
 * bounds are written as UTC hours, so a slip in local-time handling shows up as a wrong number.
 */
#include "ui/dialogs/date_filter/date_filter_sheet.h"

#include "data/search/temporal_parse.h"
#include "dialog_fixture.h"
#include "support/pinned_zone.h"
#include "ui/dialogs/date_filter/date_range_calendar.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QTest>

namespace tesra::ui::dialogs::test {
namespace {

using models::DateRange;

// Built in UTC so that the expected value does not depend on the local zone. Midnight in New York
// is 05:00 UTC in standard time and 04:00 UTC in daylight time, hence the hours 5 and 4 passed
// below.
qint64 utcSecs(int y, int m, int d, int hour) {
    return QDateTime(QDate(y, m, d), QTime(hour, 0), Qt::UTC).toSecsSinceEpoch();
}

class DateFilterTest : public DialogFixture {
protected:
    // Members are built before this body runs, so `zone` is already in force when Qt::LocalTime is
    // resolved and 15:00 means New York time.
    DateFilterTest() { time.setNowMs(QDateTime(QDate(2025, 3, 20), QTime(15, 0), Qt::LocalTime).toMSecsSinceEpoch()); }

    DateFilterSheet* open(std::optional<DateRange> initial = std::nullopt) {
        sheet = place(new DateFilterSheet(
            initial,
            [this](std::optional<DateRange> range, std::optional<QString> label) {
                picks.append({range, label});
            },
            [this] { ++closes; }, time, &window));
        return sheet;
    }
    // Asking for the calendar also switches the sheet to its custom view, so a call after Cancel
    // enters that view again. applyButton() and tap() do not switch, so call this first.
    DateRangeCalendar* calendar() {
        sheet->setCustom(true);
        return sheet->calendar();
    }
    widgets::GhostButton* applyButton() {
        return sheet->calendar()->findChild<widgets::GhostButton*>(QStringLiteral("calendarApply"));
    }
    // The name holds just the day number, so cells that are not on show are passed over. A failed
    // ASSERT returns from this helper, not from the calling test.
    void tap(int day) {
        widgets::Hoverable* cell = nullptr;
        for (auto* c : sheet->calendar()->findChildren<widgets::Hoverable*>(QStringLiteral("day-%1").arg(day)))
            if (c->isVisibleTo(sheet)) cell = c;
        ASSERT_TRUE(cell) << day;
        QTest::mouseClick(cell, Qt::LeftButton);
    }

    tesra::test::PinnedZone zone{"America/New_York"};
    // The window owns the sheet once place() has put it into the layout; this points to the one
    // opened last.
    DateFilterSheet* sheet = nullptr;
    QList<std::pair<std::optional<DateRange>, std::optional<QString>>> picks;
    int closes = 0;
};

TEST(MonthGrid, WeeksStartOnMondayAndFillWholeRows) {
    struct Case {
        QDate first;
        int leading;
        int rows;
    };
    // With Monday as day 1, the leading blanks are the weekday of the 1st minus one. March 2025
    // starts on a Saturday: 5 blanks and 31 days make 36 cells, rounded up to 6 rows of 7.
    const QList<Case> cases = {
        {QDate(2021, 2, 1), 0, 4}, // a non-leap February that starts on a Monday fills exactly four rows
        {QDate(2021, 8, 1), 6, 6}, // a Sunday start
        {QDate(2025, 3, 1), 5, 6},
        {QDate(2024, 2, 1), 3, 5}, // leap February
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.toString(Qt::ISODate).toStdString());
        const auto cells = DateRangeCalendar::monthCells(c.first);
        // An ASSERT, because the lines below index into the list.
        ASSERT_EQ(cells.size(), c.rows * 7);
        for (int i = 0; i < c.leading; ++i)
            EXPECT_FALSE(cells[i].has_value());
        EXPECT_EQ(cells[c.leading], c.first);
        EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](const auto& cell) { return cell.has_value(); }),
                  c.first.daysInMonth());
    }
}

// The end is exclusive, and each bound takes the UTC offset of its own date. Counting 24 hours per
// day would go wrong here: 9 to 12 March lasts 95 hours, and 9 March alone lasts 23.
TEST_F(DateFilterTest, DayRangesRunFromLocalMidnightToTheNextDaysStart) {
    struct Case {
        const char* name;
        QDate first;
        QDate last;
        DateRange want;
    };
    const QList<Case> cases = {
        // Clocks went forward on 9 March 2025: the range starts in standard time and ends in daylight time.
        {"across the change",
         QDate(2025, 3, 9),
         QDate(2025, 3, 12),
         {.from = utcSecs(2025, 3, 9, 5), .to = utcSecs(2025, 3, 13, 4)}},
        {"the short day alone",
         QDate(2025, 3, 9),
         QDate(2025, 3, 9),
         {.from = utcSecs(2025, 3, 9, 5), .to = utcSecs(2025, 3, 10, 4)}},
        {"the year's last day",
         QDate(2024, 12, 31),
         QDate(2024, 12, 31),
         {.from = utcSecs(2024, 12, 31, 5), .to = utcSecs(2025, 1, 1, 5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DateRangeCalendar::dayRange(c.first, c.last), c.want);
    }
}

TEST_F(DateFilterTest, TapsStartExtendAndRestartARangeAndApplyReportsNoLabel) {
    open();
    auto* cal = calendar();
    EXPECT_EQ(cal->month(), QDate(2025, 3, 1));
    EXPECT_EQ(applyButton()->options().label, QStringLiteral("Pick a date"));
    EXPECT_FALSE(applyButton()->hasHandler());
    tap(12);
    EXPECT_EQ(applyButton()->options().label, QStringLiteral("Apply (1 day)"));
    // A second tap before the start becomes the new start: 12 and then 9 gives 9 to 12 March.
    tap(9);
    EXPECT_EQ(cal->start(), QDate(2025, 3, 9));
    EXPECT_EQ(cal->end(), QDate(2025, 3, 12));
    EXPECT_EQ(applyButton()->options().label, QStringLiteral("Apply"));
    // Applying keeps the range marked, so the next tap meets a complete range and cannot extend
    // it.
    QTest::mouseClick(applyButton(), Qt::LeftButton);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].first, (DateRange{.from = utcSecs(2025, 3, 9, 5), .to = utcSecs(2025, 3, 13, 4)}));
    EXPECT_EQ(picks[0].second, std::nullopt);

    tap(15); // a third tap starts anew
    EXPECT_EQ(cal->start(), QDate(2025, 3, 15));
    EXPECT_EQ(cal->end(), std::nullopt);
    tap(15); // the same day again: one day, with both ends
    EXPECT_EQ(cal->end(), QDate(2025, 3, 15));
    EXPECT_EQ(applyButton()->options().label, QStringLiteral("Apply"));

    // Days after today show but take no tap; any month can be shown.
    tap(21);
    EXPECT_EQ(cal->start(), QDate(2025, 3, 15));
    QTest::mouseClick(cal->findChild<QWidget*>(QStringLiteral("nextMonth")), Qt::LeftButton);
    QTest::mouseClick(cal->findChild<QWidget*>(QStringLiteral("nextMonth")), Qt::LeftButton);
    EXPECT_EQ(cal->findChild<widgets::TextLabel*>(QStringLiteral("monthTitle"))->text(), QStringLiteral("May 2025"));
    // Five steps back from May 2025 cross the turn of the year.
    for (int i = 0; i < 5; ++i)
        cal->showPreviousMonth();
    EXPECT_EQ(cal->month(), QDate(2024, 12, 1));

    // Cancel goes back to the presets, and the next visit starts again from the initial window.
    QTest::mouseClick(cal->findChild<QWidget*>(QStringLiteral("calendarCancel")), Qt::LeftButton);
    EXPECT_FALSE(sheet->isCustom());
    EXPECT_EQ(calendar()->start(), std::nullopt);
}

TEST_F(DateFilterTest, TheCalendarStartsFromTheWindowInForce) {
    const DateRange last30 = *search::parseTemporal(QStringLiteral("last 30 days"), time.nowLocal()).range;
    open(last30);
    auto* cal = calendar();
    // 20 March minus 30 days is 18 February. The calendar opens on the month of the start, not of
    // the end.
    EXPECT_EQ(cal->start(), QDate(2025, 2, 18));
    EXPECT_EQ(cal->end(), QDate(2025, 3, 20));
    EXPECT_EQ(cal->month(), QDate(2025, 2, 1));
    // Removed so that the next sheet has the window to itself.
    delete sheet;

    // An open start marks only the last covered day and keeps Apply off until a tap.
    const DateRange before = *search::parseTemporal(QStringLiteral("before 2025"), time.nowLocal()).range;
    open(before);
    cal = calendar();
    EXPECT_EQ(cal->start(), std::nullopt);
    EXPECT_EQ(cal->end(), QDate(2024, 12, 31));
    EXPECT_EQ(cal->month(), QDate(2024, 12, 1));
    EXPECT_FALSE(applyButton()->hasHandler());
    // An end without a start is not half a range: the tap sets a new start and drops the 31st
    // instead of joining the two days.
    tap(30);
    EXPECT_EQ(cal->start(), QDate(2024, 12, 30));
    EXPECT_EQ(cal->end(), std::nullopt);
}

TEST_F(DateFilterTest, PresetsPassTheirLabelAndClearPassesNothing) {
    open();
    const auto rows = sheet->findChildren<widgets::Hoverable*>(QStringLiteral("preset"));
    ASSERT_EQ(rows.size(), 4);
    // The picks are compared by index below, so the sheet must create its rows in the order of
    // `labels`.
    for (auto* row : rows)
        QTest::mouseClick(row, Qt::LeftButton);
    QTest::mouseClick(sheet->findChild<QWidget*>(QStringLiteral("clearDateFilter")), Qt::LeftButton);
    ASSERT_EQ(picks.size(), 5);
    const QStringList labels = {"Today", "This week", "Last 30 days", "This year"};
    const QStringList phrases = {"today", "this week", "last 30 days", "this year"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(labels[i].toStdString());
        EXPECT_EQ(picks[i].second, labels[i]);
        EXPECT_EQ(picks[i].first, search::parseTemporal(phrases[i], time.nowLocal()).range);
    }
    // The loop takes its expected ranges from parseTemporal, so one range is also held against
    // fixed hours. Both bounds are 04:00 UTC because daylight time is in force.
    EXPECT_EQ(picks[0].first, (DateRange{.from = utcSecs(2025, 3, 20, 4), .to = utcSecs(2025, 3, 21, 4)}));
    EXPECT_EQ(picks[4], (std::pair<std::optional<DateRange>, std::optional<QString>>{}));
    EXPECT_FALSE(sheet->isCustom());
    QTest::mouseClick(sheet->findChild<QWidget*>(QStringLiteral("dateFilterClose")), Qt::LeftButton);
    // One close in total: the presets and Clear report a pick without calling the close callback.
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace tesra::ui::dialogs::test
