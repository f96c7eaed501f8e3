/*
 * Drives the reminder dialog through its buttons and calendar and checks which instant it hands to
 * its host. open() sets the test clock and then builds the dialog, whose callbacks append to lists
 * in the fixture. The tests click children found by object name, then compare those lists, or the
 * dialog's own state, with times built by local(). The clock and the time zone are both fixed, so
 * the expected instants do not depend on the machine or the day of the run.
 */
#include "ui/dialogs/remind/remind_dialog.h"

#include "dialog_fixture.h"
#include "support/pinned_zone.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QTest>

namespace tesra::ui::dialogs::test {
namespace {

// Read in the zone in force when called, so the test bodies call it after the fixture has pinned
// New York.
QDateTime local(int y, int m, int d, int hour, int minute, int second = 0) {
    return QDateTime(QDate(y, m, d), QTime(hour, minute, second), Qt::LocalTime);
}

class RemindTest : public DialogFixture {
protected:
    // The clock is set before the dialog is built because the proposed time is worked out from it.
    RemindDialog* open(const QDateTime& now, QList<PendingReminder> existing = {}) {
        time.setNowMs(now.toMSecsSinceEpoch());
        dialog = place(new RemindDialog({.itemTitle = QStringLiteral("Staging deploy command"),
                                         .existing = std::move(existing),
                                         .onSet = [this](qint64 ms) { set.append(ms); },
                                         .onClear = [this](qint64 id) { cleared.append(id); },
                                         .onClose = [this] { ++closes; }},
                                        time, &window));
        return dialog;
    }
    // A failed ASSERT returns from this helper alone; the calling test carries on with its next
    // line.
    void click(const char* name) {
        QWidget* w = dialog->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(w) << name;
        QTest::mouseClick(w, Qt::LeftButton);
    }
    QString text(const char* name) { return dialog->findChild<widgets::TextLabel*>(QString::fromLatin1(name))->text(); }

    tesra::test::PinnedZone zone{"America/New_York"};
    RemindDialog* dialog = nullptr;
    QList<qint64> set;
    QList<qint64> cleared;
    int closes = 0;
};

TEST_F(RemindTest, TheProposedTimeIsAnHourAheadOnTheNextFiveMinutes) {
    struct Case {
        QDateTime now;
        QDateTime want;
        const char* shown; // hour, minute and the half of the day chosen
    };
    // An hour is added, seconds are dropped and the minutes go up to a multiple of five: 14:51
    // gives 15:51, then 15:55. With 14:50:30 the result is 15:50, which it would not be if the 30
    // seconds counted towards rounding. 23:58 carries over both the hour and the date.
    const QList<Case> cases = {
        {local(2025, 3, 12, 14, 51), local(2025, 3, 12, 15, 55), "3:55 PM"},
        {local(2025, 3, 12, 14, 50, 30), local(2025, 3, 12, 15, 50), "3:50 PM"},
        {local(2025, 3, 12, 14, 57), local(2025, 3, 12, 16, 0), "4:00 PM"},
        {local(2025, 3, 12, 23, 58), local(2025, 3, 13, 1, 0), "1:00 AM"},
        {local(2025, 3, 12, 11, 58), local(2025, 3, 12, 13, 0), "1:00 PM"},
        {local(2025, 3, 12, 11, 2), local(2025, 3, 12, 12, 5), "12:05 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        open(c.now);
        EXPECT_EQ(dialog->resolved(), c.want);
        const bool pm = dialog->hour24() >= 12;
        EXPECT_EQ(text("remindHour") + u':' + text("remindMinute") +
                      (pm ? QStringLiteral(" PM") : QStringLiteral(" AM")),
                  QString::fromUtf8(c.shown));
        EXPECT_TRUE(dialog->valid());
        // The next case needs a dialog built under its own clock, as the proposal is made at
        // opening.
        delete dialog;
    }
}

TEST_F(RemindTest, SteppersStayOnTheirSideOfNoonAndMinutesWrapInTheHour) {
    open(local(2025, 3, 12, 9, 0)); // proposes 10:00 AM
    click("remindHourUp");
    EXPECT_EQ(dialog->hour24(), 11);
    click("remindHourUp"); // 12 AM: midnight of the chosen day, already past
    EXPECT_EQ(dialog->hour24(), 0);
    EXPECT_EQ(text("remindHour"), QStringLiteral("12"));
    EXPECT_FALSE(dialog->valid());
    EXPECT_EQ(text("remindWhen"), QStringLiteral("Pick a future time"));
    // The button is dimmed but still receives the click below, so the refusal has to come from the
    // dialog.
    EXPECT_EQ(dialog->findChild<widgets::GhostButton*>(QStringLiteral("remindSet"))->opacity(), 0.4);
    click("remindSet");
    EXPECT_TRUE(set.isEmpty());
    // Down from 0 wraps to 11 within the morning, not to 23 of the day before.
    click("remindHourDown");
    EXPECT_EQ(dialog->hour24(), 11);

    click("remindMinuteDown"); // 00 -> 55 of the same hour
    EXPECT_EQ(dialog->minute(), 55);
    EXPECT_EQ(dialog->hour24(), 11);
    click("remindMinuteUp");
    EXPECT_EQ(dialog->minute(), 0);
    EXPECT_EQ(dialog->hour24(), 11);

    click("remindPm"); // 11 AM -> 11 PM, the face unchanged
    EXPECT_EQ(dialog->hour24(), 23);
    // The afternoon runs from 12 to 23, so a step up from 23 lands on 12.
    click("remindHourUp"); // 12 PM is noon
    EXPECT_EQ(dialog->hour24(), 12);
    click("remindAm");
    EXPECT_EQ(dialog->hour24(), 0);
    // From midnight this gives 12, and the three steps down go 23, 22, 21.
    dialog->setPm(true);
    dialog->stepHour(-1);
    dialog->stepHour(-1);
    dialog->stepHour(-1);
    click("remindAm"); // 9 PM -> 9 AM
    EXPECT_EQ(dialog->hour24(), 9);
}

TEST_F(RemindTest, SetPassesTheLocalInstantInMillisecondsAcrossADaylightSavingChange) {
    open(local(2025, 3, 8, 12, 0)); // Saturday, before clocks go forward on Sunday 9 March
    auto* calendar = dialog->findChild<QCalendarWidget*>(QStringLiteral("remindCalendar"));
    EXPECT_EQ(calendar->minimumDate(), QDate(2025, 3, 8));
    EXPECT_EQ(calendar->maximumDate(), QDate(2025, 3, 8).addDays(365));
    dialog->setDay(QDate(2025, 3, 10));
    click("remindAm"); // 1 PM -> 1 AM, then down to 9 AM
    // Twelve clicks are one full turn of either stepper, so a stepper that never reaches its
    // target ends the loop and fails the ASSERT below instead of hanging. Here the hour goes 1, 0,
    // 11, 10, 9.
    for (int i = 0; i < 12 && dialog->hour24() != 9; ++i)
        click("remindHourDown");
    for (int i = 0; i < 12 && dialog->minute() != 30; ++i)
        click("remindMinuteUp");
    ASSERT_EQ(dialog->resolved(), local(2025, 3, 10, 9, 30));
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 10));
    // The offset must be that of the chosen day. With the five hours in force on 8 March, when the
    // dialog opened, the result would be 14:30 UTC.
    click("remindSet");
    // 9:30 in New York on 10 March 2025 is daylight time, four hours behind UTC.
    EXPECT_EQ(set, QList<qint64>{QDateTime(QDate(2025, 3, 10), QTime(13, 30), Qt::UTC).toMSecsSinceEpoch()});
}

// The calendar walked with the keyboard: arrows move the day, Enter keeps it, Set schedules the day shown.
TEST_F(RemindTest, ADayChosenWithTheKeyboardIsTheDaySet) {
    open(local(2025, 3, 12, 14, 51)); // proposes 15:55 on Wednesday 12 March
    auto* calendar = dialog->findChild<QCalendarWidget*>(QStringLiteral("remindCalendar"));
    // The day grid is an item view inside the calendar widget, and it is the part that takes the
    // arrow keys.
    auto* days = calendar->findChild<QAbstractItemView*>();
    ASSERT_NE(days, nullptr);
    days->setFocus();
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Down); // a week on: Thursday 20 March
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 20));
    // Moving the day leaves the proposed time of day alone.
    EXPECT_EQ(dialog->resolved(), local(2025, 3, 20, 15, 55));
    click("remindSet");
    EXPECT_EQ(set, QList<qint64>{local(2025, 3, 20, 15, 55).toMSecsSinceEpoch()});
}

TEST_F(RemindTest, ATimeThatPassesWhileTheDialogIsOpenIsRefusedAtSet) {
    open(local(2025, 3, 12, 14, 51)); // proposes 15:55
    // The clock moves to 16:51, past the proposed 15:55, with no input to the dialog, so validity
    // found at opening cannot be relied on.
    time.advance(std::chrono::hours(2));
    click("remindSet");
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(text("remindWhen"), QStringLiteral("Pick a future time"));
}

TEST_F(RemindTest, ScheduledRemindersAreListedAndRemovedThroughTheHost) {
    const qint64 tomorrowNine = local(2025, 3, 13, 9, 0).toMSecsSinceEpoch();
    const qint64 later = local(2025, 4, 2, 21, 7).toMSecsSinceEpoch();
    open(local(2025, 3, 12, 14, 51), {{.id = 7, .remindAtMs = tomorrowNine}, {.id = 9, .remindAtMs = later}});
    auto* scheduled = dialog->findChild<QWidget*>(QStringLiteral("remindScheduled"));
    ASSERT_TRUE(scheduled->isVisibleTo(dialog));
    QStringList rows;
    for (auto* row : scheduled->findChildren<QWidget*>(QStringLiteral("remindScheduledRow")))
        rows.append(row->findChild<widgets::TextLabel*>()->text());
    EXPECT_EQ(rows, (QStringList{"Tomorrow 9:00 AM", "Apr 2, 9:07 PM"}));
    // The second button belongs to the second row, id 9; differing ids show that the id is
    // reported and not the row's position.
    QTest::mouseClick(scheduled->findChildren<QWidget*>(QStringLiteral("remindClear")).at(1), Qt::LeftButton);
    EXPECT_EQ(cleared, QList<qint64>{9});
    // The host answers a removal by passing the new list; an empty one hides the whole section.
    dialog->setExisting({});
    EXPECT_FALSE(scheduled->isVisibleTo(dialog));
    click("remindClose");
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace tesra::ui::dialogs::test
