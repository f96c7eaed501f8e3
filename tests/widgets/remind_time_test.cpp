#include "widgets/remind_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace tesra::widgets {
namespace {

struct Case {
    const char* name;
    QDateTime at;
    const char* want;
};

TEST(FormatRemindAt, TodayTomorrowAndMonthForms) {
    const QDateTime now(QDate(2026, 6, 10), QTime(9, 0));
    const Case cases[] = {
        {"just after midnight today", QDateTime(QDate(2026, 6, 10), QTime(0, 5)), "Today 12:05 AM"},
        {"noon hour tomorrow", QDateTime(QDate(2026, 6, 11), QTime(12, 30)), "Tomorrow 12:30 PM"},
        {"last minute of tomorrow", QDateTime(QDate(2026, 6, 11), QTime(23, 59)), "Tomorrow 11:59 PM"},
        {"another day in the evening", QDateTime(QDate(2027, 3, 5), QTime(21, 7)), "Mar 5, 9:07 PM"},
        {"yesterday has no word of its own", QDateTime(QDate(2026, 6, 9), QTime(10, 0)), "Jun 9, 10:00 AM"},
        {"a day after tomorrow", QDateTime(QDate(2026, 6, 12), QTime(1, 0)), "Jun 12, 1:00 AM"},
        {"december", QDateTime(QDate(2026, 12, 31), QTime(11, 45)), "Dec 31, 11:45 AM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatRemindAt(c.at, now), QString::fromLatin1(c.want));
    }
}

TEST(FormatRemindAt, CountsCalendarDaysAcrossAShortNight) {
    // Clocks in Berlin jump from 02:00 to 03:00 on 29 March 2026: that night is 23 hours long, so the reminder
    // below is less than 24 hours away and yet tomorrow.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const QDateTime now(QDate(2026, 3, 28), QTime(23, 50), berlin);
    const QDateTime at(QDate(2026, 3, 29), QTime(23, 40), berlin);
    ASSERT_LT(now.secsTo(at), 24 * 3600);
    EXPECT_EQ(formatRemindAt(at, now), QStringLiteral("Tomorrow 11:40 PM"));

    // The long night in October is 25 hours: a reminder on the following evening, more than a day later, is
    // still "Tomorrow".
    const QDateTime autumnNow(QDate(2026, 10, 24), QTime(0, 10), berlin);
    const QDateTime autumnAt(QDate(2026, 10, 25), QTime(23, 30), berlin);
    ASSERT_GT(autumnNow.secsTo(autumnAt), 24 * 3600);
    EXPECT_EQ(formatRemindAt(autumnAt, autumnNow), QStringLiteral("Tomorrow 11:30 PM"));
}

} // namespace
} // namespace tesra::widgets
