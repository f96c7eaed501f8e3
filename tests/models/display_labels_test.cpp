/*
 * Checks the texts shown for ages, dates, sizes and date ranges. Dates depend on the local zone,
 * so the fixture pins one before each of its tests and puts the old setting back afterwards. The
 * zone lives in the process environment, so these tests must not run side by side in threads of
 * one process.
 */
#include "models/display_labels.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

using namespace tesra::models;

namespace {

// Dates are shown in local time; pin the zone so the expected texts hold on any machine.
class DisplayLabels : public testing::Test {
protected:
    void SetUp() override { pinZone("EST5EDT"); }
    void TearDown() override {
        // A null value means the variable was not set at all. It is then removed, since an empty
        // TZ is a setting of its own.
        if (m_saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_saved);
        tzset();
    }
    static void pinZone(const char* zone) {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; changing the variable alone may leave the old zone in
        // use.
        tzset();
    }
    // Epoch seconds of a local wall-clock time in the pinned zone.
    static qint64 local(int year, int month, int day, int hour = 12) {
        return QDateTime(QDate(year, month, day), QTime(hour, 0)).toSecsSinceEpoch();
    }

private:
    // Read while the fixture object is built, which is before SetUp overwrites the variable.
    QByteArray m_saved = qgetenv("TZ");
};

} // namespace

TEST_F(DisplayLabels, RelativeAgeBoundaries) {
    const qint64 now = local(2025, 3, 10);
    // Units are rounded down, so 3,599 seconds is still "59m". Times under 8 seconds or in the
    // future read "just now". From 3 full days (259,200) on, the date is shown instead of an age.
    const std::pair<qint64, QString> cases[] = {
        {-30, QStringLiteral("just now")},
        {7, QStringLiteral("just now")},
        {8, QStringLiteral("8s")},
        {59, QStringLiteral("59s")},
        {60, QStringLiteral("1m")},
        {3'599, QStringLiteral("59m")},
        {3'600, QStringLiteral("1h")},
        {86'399, QStringLiteral("23h")},
        {86'400, QStringLiteral("1d")},
        {259'199, QStringLiteral("2d")},
        {259'200, QStringLiteral("March 7th, 2025")},
    };
    for (const auto& [age, want] : cases) {
        SCOPED_TRACE(age);
        EXPECT_EQ(relativeAge(now - age, now), want);
    }
}

TEST_F(DisplayLabels, CaptureDateOrdinals) {
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3; 21, 22 and 23 follow their last
    // digit again.
    const std::pair<int, const char*> cases[] = {
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"}, {12, "12th"},
        {13, "13th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {31, "31st"},
    };
    for (const auto& [day, ordinal] : cases) {
        SCOPED_TRACE(day);
        EXPECT_EQ(formatCaptureDate(local(2025, 1, day)),
                  QStringLiteral("January %1, 2025").arg(QLatin1String(ordinal)));
    }
    EXPECT_EQ(formatCaptureDate(local(2024, 12, 31)), QStringLiteral("December 31st, 2024"));
}

TEST_F(DisplayLabels, CaptureDateIsLocal) {
    // 03:00 UTC is 22:00 on the evening before in the pinned zone, five hours behind. After the
    // switch to UTC the same instant must give the next day, so the zone may not be remembered
    // between calls.
    const qint64 utcEarlyMorning = QDateTime(QDate(2025, 3, 3), QTime(3, 0), QTimeZone::utc()).toSecsSinceEpoch();
    EXPECT_EQ(formatCaptureDate(utcEarlyMorning), QStringLiteral("March 2nd, 2025"));
    pinZone("UTC0");
    EXPECT_EQ(formatCaptureDate(utcEarlyMorning), QStringLiteral("March 3rd, 2025"));
}

TEST_F(DisplayLabels, CaptureDateOutsideTheCalendarIsEmptyNotACrash) {
    EXPECT_EQ(formatCaptureDate(std::numeric_limits<qint64>::max()), QString());
    // Half the minimum, because 0 minus the full minimum would overflow; the age still fits and
    // the date is what fails.
    EXPECT_EQ(relativeAge(std::numeric_limits<qint64>::min() / 2, 0), QString());
}

TEST_F(DisplayLabels, HumanBytes) {
    // The unit is picked from the byte count before rounding, so one byte short of a megabyte
    // reads "1024 KB". KB is rounded to a whole number (1,535 is 1.499, giving 1; 1,536 is 1.5,
    // giving 2), larger units to one decimal. GB is the largest unit, however big the number.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},
        {1'023, "1023 B"},
        {1'024, "1 KB"},
        {1'535, "1 KB"},
        {1'536, "2 KB"},
        {1'048'575, "1024 KB"},
        {1'048'576, "1.0 MB"},
        {1'310'720, "1.3 MB"}, // exactly 1.25: halves round up
        {1'363'148, "1.3 MB"},
        {1'073'741'823, "1024.0 MB"},
        {1'073'741'824, "1.0 GB"},
        {5'497'558'138'880, "5120.0 GB"},
        {std::numeric_limits<qint64>::max(), "8589934592.0 GB"},
    };
    for (const auto& [bytes, want] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(humanBytes(bytes), QString::fromLatin1(want));
    }
}

TEST_F(DisplayLabels, DateRangeLabels) {
    const qint64 march3 = local(2025, 3, 3, 0);
    const qint64 march4 = local(2025, 3, 4, 0);
    const qint64 march10 = local(2025, 3, 10, 0);
    EXPECT_EQ(formatDateRangeLabel(DateRange{.to = march4}), QStringLiteral("before March 3rd, 2025"));
    // The end is exclusive: midnight on March 4th closes March 3rd, so one day is named. One
    // second more reaches into March 4th and gives a range of two days.
    EXPECT_EQ(formatDateRangeLabel(DateRange{.from = march3, .to = march4}), QStringLiteral("March 3rd, 2025"));
    EXPECT_EQ(formatDateRangeLabel(DateRange{.from = march3, .to = march4 + 1}),
              QStringLiteral("March 3rd, 2025 \u2013 March 4th, 2025"));
    EXPECT_EQ(formatDateRangeLabel(DateRange{.from = march3, .to = march10}),
              QStringLiteral("March 3rd, 2025 \u2013 March 9th, 2025"));
}

TEST(DateRangeValue, EqualityAndHash) {
    // An absent start is not the same as any number. The hash keeps them apart as well, even for a
    // start of 0.
    EXPECT_NE((DateRange{.from = std::nullopt, .to = 5}), (DateRange{.from = 100, .to = 5}));
    EXPECT_EQ((DateRange{.to = 5}), (DateRange{.to = 5}));
    EXPECT_EQ(qHash(DateRange{.to = 5}), qHash(DateRange{.to = 5}));
    EXPECT_NE(qHash(DateRange{.to = 5}), qHash(DateRange{.from = 0, .to = 5}));
}
