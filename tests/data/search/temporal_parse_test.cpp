/*
 * Checks how a time phrase in a query becomes a window of epoch seconds. parseTemporal gets the
 * query and a fixed "now", and returns the window, the phrase it used and the residual text
 * without it. Windows are half open: they start at a local midnight, or have no start, and end
 * just before another local midnight, no later than the one that closes today. Since those
 * midnights depend on the time zone, the tests pin a zone before they build any local time. The
 * fixture runs tables of cases against one Wednesday, and the later tests cover clock changes, a
 * skipped day and the turn of the year.
 */
#include "data/search/temporal_parse.h"

#include "support/pinned_zone.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <optional>

namespace tesra::search {
namespace {

using test::PinnedZone;

// Reads the zone in force at the time of the call, so a PinnedZone must already exist.
QDateTime localTime(int y, int m, int d, int hour = 0, int minute = 0) {
    return QDateTime(QDate(y, m, d), QTime(hour, minute), Qt::LocalTime);
}

qint64 midnight(QDate date) { return localTime(date.year(), date.month(), date.day()).toSecsSinceEpoch(); }

// The phrase is expected as typed, the residual is what is left to search for, and "to" is the
// first day after the window. One day, such as June 9, is therefore written as June 9 to June 10.
struct RangeCase {
    const char* query;
    const char* phrase;
    const char* residual;
    std::optional<QDate> from; // none: open start
    QDate to;
};

// Wednesday 12 June 2024, 14:30 in New York: T is June 12, T+1 June 13, this week's Monday June 10.
class TemporalParseTest : public testing::Test {
protected:
    // Must be declared before m_now: members are initialized in this order, and m_now needs the
    // pinned zone.
    PinnedZone m_zone{"America/New_York"};
    const QDateTime m_now = localTime(2024, 6, 12, 14, 30);

    // A row without a window ends the helper, since the later checks dereference the range. The
    // rows after it are then not tried.
    void expectRanges(std::initializer_list<RangeCase> cases) const {
        for (const RangeCase& c : cases) {
            SCOPED_TRACE(c.query);
            const TemporalParse parsed = parseTemporal(QString::fromUtf8(c.query), m_now);
            ASSERT_TRUE(parsed.hasRange());
            EXPECT_EQ(parsed.phrase.toStdString(), c.phrase);
            EXPECT_EQ(parsed.residual.toStdString(), c.residual);
            // An open start must come back as an empty optional, not as zero, which would be a
            // real moment in 1970.
            const std::optional<qint64> from = c.from ? std::optional(midnight(*c.from)) : std::nullopt;
            EXPECT_EQ(parsed.range->from, from);
            EXPECT_EQ(parsed.range->to, midnight(c.to));
        }
    }

    // Without a window the residual must equal the query to the last blank, and the phrase must be
    // empty.
    void expectNoRange(std::initializer_list<const char*> queries) const {
        for (const char* query : queries) {
            SCOPED_TRACE(query);
            const QString text = QString::fromUtf8(query);
            const TemporalParse parsed = parseTemporal(text, m_now);
            EXPECT_FALSE(parsed.hasRange());
            EXPECT_EQ(parsed.residual.toStdString(), query);
            EXPECT_EQ(parsed.phrase.toStdString(), "");
        }
    }
};

TEST_F(TemporalParseTest, WeeksMonthsAndYearsAroundToday) {
    // Weeks run from Monday to Monday, and windows that reach today end at June 13. "last 3 days"
    // counts back from today and includes it: June 12 minus 3 is June 9, so four calendar days are
    // covered. "last 7 months" starts on the first of the month seven before June, November 2023.
    // A named month after "last" must be over: "last may" is the May just gone, but "last june",
    // typed in June, is June 2023.
    expectRanges({
        {"notes from last week", "last week", "notes", QDate(2024, 6, 3), QDate(2024, 6, 10)},
        {"this week", "this week", "", QDate(2024, 6, 10), QDate(2024, 6, 13)},
        {"last month", "last month", "", QDate(2024, 5, 1), QDate(2024, 6, 1)},
        {"this month", "this month", "", QDate(2024, 6, 1), QDate(2024, 6, 13)},
        {"last year", "last year", "", QDate(2023, 1, 1), QDate(2024, 1, 1)},
        {"this year", "this year", "", QDate(2024, 1, 1), QDate(2024, 6, 13)},
        {"last 3 days", "last 3 days", "", QDate(2024, 6, 9), QDate(2024, 6, 13)},
        {"past two weeks", "past two weeks", "", QDate(2024, 5, 29), QDate(2024, 6, 13)},
        {"last 30 days", "last 30 days", "", QDate(2024, 5, 13), QDate(2024, 6, 13)},
        {"last 7 months", "last 7 months", "", QDate(2023, 11, 1), QDate(2024, 6, 13)},
        {"last june", "last june", "", QDate(2023, 6, 1), QDate(2023, 7, 1)},
        {"last may", "last may", "", QDate(2024, 5, 1), QDate(2024, 6, 1)},
        {"last december", "last december", "", QDate(2023, 12, 1), QDate(2024, 1, 1)},
    });
    // There is no rule for the future.
    expectNoRange({"next week", "next month"});
}

TEST_F(TemporalParseTest, AmountsAgo) {
    // An exact amount names one whole unit: "3 days ago" is June 9 alone, and "18 months ago" is
    // all of December 2022. A vague amount names a band: "a few days ago" runs from five days back
    // up to, but not including, yesterday, and "couple of weeks ago" from 28 days back to 7 days
    // back. Phrases without an amount have an open start: "a while ago" ends 30 days back, where
    // "recently" begins, and "ages ago" ends 90 days back.
    expectRanges({
        {"3 days ago", "3 days ago", "", QDate(2024, 6, 9), QDate(2024, 6, 10)},
        {"a day ago", "a day ago", "", QDate(2024, 6, 11), QDate(2024, 6, 12)},
        // Calendar weeks: the Monday-to-Monday week that began 3 weeks before this week's Monday.
        {"3 weeks ago", "3 weeks ago", "", QDate(2024, 5, 20), QDate(2024, 5, 27)},
        {"two months ago", "two months ago", "", QDate(2024, 4, 1), QDate(2024, 5, 1)},
        {"6 months ago", "6 months ago", "", QDate(2023, 12, 1), QDate(2024, 1, 1)},
        {"18 months ago", "18 months ago", "", QDate(2022, 12, 1), QDate(2023, 1, 1)},
        {"an year ago", "an year ago", "", QDate(2023, 1, 1), QDate(2024, 1, 1)},
        {"a few days ago", "a few days ago", "", QDate(2024, 6, 7), QDate(2024, 6, 11)},
        {"couple of weeks ago", "couple of weeks ago", "", QDate(2024, 5, 15), QDate(2024, 6, 5)},
        {"several months ago", "several months ago", "", QDate(2024, 2, 1), QDate(2024, 6, 1)},
        {"few years ago", "few years ago", "", QDate(2020, 1, 1), QDate(2023, 1, 1)},
        {"a while ago", "a while ago", "", std::nullopt, QDate(2024, 5, 13)},
        {"a long time ago", "a long time ago", "", std::nullopt, QDate(2024, 5, 13)},
        {"ages ago", "ages ago", "", std::nullopt, QDate(2024, 3, 14)},
        {"months ago", "months ago", "", std::nullopt, QDate(2024, 4, 1)},
        {"years ago", "years ago", "", std::nullopt, QDate(2023, 1, 1)},
        {"recently", "recently", "", QDate(2024, 5, 13), QDate(2024, 6, 13)},
        {"just now", "just now", "", QDate(2024, 6, 11), QDate(2024, 6, 13)},
    });
}

TEST_F(TemporalParseTest, NumericAndIsoDates) {
    // With slashes the month is read first, so "5/3" is May 3. In "25/12" the 25 cannot be a
    // month, so the parts swap. A date without a year takes the latest one that is not in the
    // future: December 25 has not come yet in June 2024, so it means 2023.
    expectRanges({
        {"2024-06-01", "2024-06-01", "", QDate(2024, 6, 1), QDate(2024, 6, 2)},
        {"2024-02-29", "2024-02-29", "", QDate(2024, 2, 29), QDate(2024, 3, 1)},
        {"2024-05", "2024-05", "", QDate(2024, 5, 1), QDate(2024, 6, 1)},
        {"2023-12", "2023-12", "", QDate(2023, 12, 1), QDate(2024, 1, 1)},
        {"12/25", "12/25", "", QDate(2023, 12, 25), QDate(2023, 12, 26)},
        {"25/12", "25/12", "", QDate(2023, 12, 25), QDate(2023, 12, 26)},
        {"6/1/2024", "6/1/2024", "", QDate(2024, 6, 1), QDate(2024, 6, 2)},
        {"5/3", "5/3", "", QDate(2024, 5, 3), QDate(2024, 5, 4)},
    });
    // Invalid dates name no window, and no looser rule may reread a piece of them ("2024" as a year).
    expectNoRange({"2024-02-30", "2024-13", "2024-00-10", "13/13", "2/30", "02/29/2023", "0/5"});
}

TEST_F(TemporalParseTest, MonthNames) {
    // A month without a year is the latest one that has begun: June is the current month, cut off
    // at tomorrow, while July falls back to 2023. The word "in" belongs to the phrase, but "from"
    // and "on" before a date are dropped from both the phrase and the residual.
    expectRanges({
        {"in march notes", "in march", "notes", QDate(2024, 3, 1), QDate(2024, 4, 1)},
        {"notes from july", "july", "notes", QDate(2023, 7, 1), QDate(2023, 8, 1)},
        {"june", "june", "", QDate(2024, 6, 1), QDate(2024, 6, 13)},
        {"in may", "in may", "", QDate(2024, 5, 1), QDate(2024, 6, 1)},
        {"march 5", "march 5", "", QDate(2024, 3, 5), QDate(2024, 3, 6)},
        {"Sept. 3rd, 2021", "Sept. 3rd, 2021", "", QDate(2021, 9, 3), QDate(2021, 9, 4)},
        {"sept 3", "sept 3", "", QDate(2023, 9, 3), QDate(2023, 9, 4)},
        {"call on 5th march 2023", "5th march 2023", "call", QDate(2023, 3, 5), QDate(2023, 3, 6)},
        {"jan 2023", "jan 2023", "", QDate(2023, 1, 1), QDate(2023, 2, 1)},
        {"in feb 2024 trip", "in feb 2024", "trip", QDate(2024, 2, 1), QDate(2024, 3, 1)},
    });
    // A bare "may" or "mar..." is an ordinary word; "feb 30" is no day; "in may 2030" lies in the future.
    expectNoRange({"march notes", "may i help", "feb 30", "in may 2030"});
}

TEST_F(TemporalParseTest, RangesAndOpenEnds) {
    // A year on the second month serves the first one too, so "from jan to mar 2024" starts in
    // January 2024. "before" and "up to" stop at the start of what they name, so "up to yesterday"
    // leaves yesterday out. "after" starts where the named period ends, June 1 for "after may",
    // while "since" and "as of" start where it begins. Ends in the future, as with 2099, are cut
    // to June 13.
    expectRanges({
        {"from jan to mar 2024", "from jan to mar 2024", "", QDate(2024, 1, 1), QDate(2024, 4, 1)},
        {"report from 2023 through 2024", "from 2023 through 2024", "report", QDate(2023, 1, 1), QDate(2024, 6, 13)},
        {"from yesterday until today", "from yesterday until today", "", QDate(2024, 6, 11), QDate(2024, 6, 13)},
        {"from 2024-05-01 \u2013 2024-05-03", "2024-05-01", "\u2013 2024-05-03", QDate(2024, 5, 1), QDate(2024, 5, 2)},
        {"from march - may", "from march - may", "", QDate(2024, 3, 1), QDate(2024, 6, 1)},
        // The ISO rule comes first and takes the first operand alone.
        {"from 2024-01 to 2024-03", "2024-01", "to 2024-03", QDate(2024, 1, 1), QDate(2024, 2, 1)},
        {"before 2099", "before 2099", "", std::nullopt, QDate(2024, 6, 13)},
        {"before march", "before march", "", std::nullopt, QDate(2024, 3, 1)},
        {"up   to yesterday", "up   to yesterday", "", std::nullopt, QDate(2024, 6, 11)},
        {"after may", "after may", "", QDate(2024, 6, 1), QDate(2024, 6, 13)},
        {"since 2023", "since 2023", "", QDate(2023, 1, 1), QDate(2024, 6, 13)},
        {"since today", "since today", "", QDate(2024, 6, 12), QDate(2024, 6, 13)},
        {"as of dec", "as of dec", "", QDate(2023, 12, 1), QDate(2024, 6, 13)},
        // A month named without its year that would start after the end month lies in the year before.
        {"from nov to feb", "from nov to feb", "", QDate(2023, 11, 1), QDate(2024, 3, 1)},
    });
    // The window of "after today" starts tomorrow, so it is empty, and "today" inside it is not reread.
    expectNoRange({"after today"});
}

TEST_F(TemporalParseTest, NamedDaysAndYears) {
    // "in" admits years that a bare number does not: "in 1969" gives a window, "1969" alone gives
    // none. No rule knows "tomorrow", so it stays in the residual while "yesterday" beside it is
    // used.
    expectRanges({
        {"today", "today", "", QDate(2024, 6, 12), QDate(2024, 6, 13)},
        {"yesterday", "yesterday", "", QDate(2024, 6, 11), QDate(2024, 6, 12)},
        {"tomorrow yesterday", "yesterday", "tomorrow", QDate(2024, 6, 11), QDate(2024, 6, 12)},
        {"the other day", "the other day", "", QDate(2024, 6, 9), QDate(2024, 6, 13)},
        {"in 1969", "in 1969", "", QDate(1969, 1, 1), QDate(1970, 1, 1)},
        {"report 2023 draft", "2023", "report draft", QDate(2023, 1, 1), QDate(2024, 1, 1)},
        {"1970", "1970", "", QDate(1970, 1, 1), QDate(1971, 1, 1)},
        {"2024", "2024", "", QDate(2024, 1, 1), QDate(2024, 6, 13)},
    });
    // Bare years run from 1970 to this year and never follow a slash, a hyphen or a digit and a blank.
    expectNoRange({"tomorrow", "1969", "2025", "v-2021", "5 2021", "in 2030"});
}

TEST_F(TemporalParseTest, ResidualKeepsTheTextAsTyped) {
    // The phrase keeps its own case and inner blanks, as in "since  2023". Around the cut, runs of
    // blanks shrink to one and the ends are trimmed, so the budget query leaves "budget q3".
    // Connectors such as "during" and "back in" go with the phrase, but the "in" that ends "login"
    // must stay.
    expectRanges({
        {"Notes FROM Last Week", "Last Week", "Notes", QDate(2024, 6, 3), QDate(2024, 6, 10)},
        {"  budget   since  2023  q3 ", "since  2023", "budget q3", QDate(2023, 1, 1), QDate(2024, 6, 13)},
        {"invoice during yesterday", "yesterday", "invoice", QDate(2024, 6, 11), QDate(2024, 6, 12)},
        {"notes as of yesterday", "as of yesterday", "notes", QDate(2024, 6, 11), QDate(2024, 6, 13)},
        {"photos back in  2023-05", "2023-05", "photos", QDate(2023, 5, 1), QDate(2023, 6, 1)},
        // Only a whole connector word goes.
        {"login yesterday", "yesterday", "login", QDate(2024, 6, 11), QDate(2024, 6, 12)},
        // Full lower-casing would turn each "İ" into two code units and shift every cut.
        {"\u0130\u0130 notes yesterday TODO", "yesterday", "\u0130\u0130 notes TODO", QDate(2024, 6, 11),
         QDate(2024, 6, 12)},
        {"\u0130 2024-06-01 x", "2024-06-01", "\u0130 x", QDate(2024, 6, 1), QDate(2024, 6, 2)},
    });
    // A month name inside a longer word and a five-digit number are not dates. The outer blanks of
    // the first query survive because nothing was cut.
    expectNoRange({"  hello world  ", "mayday", "format 12345", ""});
}

TEST_F(TemporalParseTest, HugeAmountsGiveNoWindow) {
    // Twenty digits do not fit in 64 bits, and the shorter amounts fit but lead too far back, so
    // both must end without a window instead of wrapping around. In the accepted case 2024 minus
    // 200000 is -197976, but QDate has no year 0, so years before it are one lower and the window
    // starts in -197977.
    expectNoRange({"999999999 days ago", "99999999999999999999 years ago", "300000 years ago",
                   "last 99999999999999999999 days", "last 999999999999 weeks", "1000000000000 months ago"});
    // Still inside the calendar we handle.
    expectRanges({{"200000 years ago", "200000 years ago", "", QDate(-197977, 1, 1), QDate(-197976, 1, 1)}});
}

TEST(TemporalParseZones, YesterdayAcrossTheSpringChangeIsOneCalendarDay) {
    // Pinned first, because the "now" passed below is built from local time.
    PinnedZone zone("America/New_York");
    // Monday 11 March 2024; clocks went from 02:00 to 03:00 on Sunday the 10th.
    const TemporalParse parsed = parseTemporal(QStringLiteral("yesterday"), localTime(2024, 3, 11, 9, 0));
    ASSERT_TRUE(parsed.hasRange());
    EXPECT_EQ(parsed.range->from, 1710046800); // 2024-03-10 00:00 EST
    EXPECT_EQ(parsed.range->to, 1710129600);   // 2024-03-11 00:00 EDT
    // That is 82,800 seconds, because the start lies at UTC-5 and the end at UTC-4. Taking a fixed
    // 86,400 seconds off the end would land an hour too early, at 23:00 on the 9th.
    EXPECT_EQ(parsed.range->to - *parsed.range->from, 23 * 3600);
}

TEST(TemporalParseZones, DayWithoutLocalMidnightStartsAtItsFirstHour) {
    PinnedZone zone("America/Sao_Paulo");
    // On 4 November 2018 São Paulo went from 00:00 straight to 01:00.
    const TemporalParse parsed = parseTemporal(QStringLiteral("yesterday"), localTime(2018, 11, 5, 10, 0));
    ASSERT_TRUE(parsed.hasRange());
    // Midnight did not exist that day, so the window opens at the first moment that did and lasts
    // 23 hours.
    EXPECT_EQ(parsed.range->from, 1541300400); // 2018-11-04 01:00 -02:00
    EXPECT_EQ(parsed.range->to, 1541383200);   // 2018-11-05 00:00 -02:00
}

TEST(TemporalParseZones, SkippedCalendarDayStillParses) {
    PinnedZone zone("Pacific/Apia");
    // Samoa skipped 30 December 2011 entirely: that day begins when the 31st does.
    const QDateTime now = localTime(2011, 12, 31, 12, 0);
    // Two days before the 31st is the 29th by the calendar, even though the 30th between them
    // never happened. The window ends at the midnight that closes today.
    const TemporalParse lastDays = parseTemporal(QStringLiteral("last 2 days"), now);
    ASSERT_TRUE(lastDays.hasRange());
    EXPECT_EQ(lastDays.range->from, secs(localTime(2011, 12, 29)));
    EXPECT_EQ(lastDays.range->to, secs(localTime(2012, 1, 1)));
    // Yesterday held no time at all, so it names no window.
    EXPECT_FALSE(parseTemporal(QStringLiteral("yesterday"), now).hasRange());
}

TEST(TemporalParseNewYear, AMonthRangeTypedInJanuarySpansTheTurnOfTheYear) {
    PinnedZone zone("Europe/Berlin");
    const QDateTime now = localTime(2025, 1, 15, 9, 0);
    // January has begun, so "jan" is January 2025. December 2025 would start after it, so "dec"
    // moves back to 2024.
    const TemporalParse parsed = parseTemporal(QStringLiteral("from dec to jan"), now);
    ASSERT_TRUE(parsed.hasRange());
    EXPECT_EQ(parsed.range->from, secs(localTime(2024, 12, 1)));
    EXPECT_EQ(parsed.range->to, secs(localTime(2025, 1, 16))); // the end is capped at tomorrow
    // The written year fixes the end at February 2024. November 2024 would come after that, so the
    // start moves to November 2023, whatever the current date is.
    const TemporalParse withYear = parseTemporal(QStringLiteral("from nov to feb 2024"), now);
    ASSERT_TRUE(withYear.hasRange());
    EXPECT_EQ(withYear.range->from, secs(localTime(2023, 11, 1)));
    EXPECT_EQ(withYear.range->to, secs(localTime(2024, 3, 1)));
}

// Times before 1970 round up and later ones down: -1999 ms gives -1, where rounding down would
// give -2.
TEST(TemporalParseSecs, DropsMillisecondsTowardZero) {
    EXPECT_EQ(secs(QDateTime::fromMSecsSinceEpoch(1999, Qt::UTC)), 1);
    EXPECT_EQ(secs(QDateTime::fromMSecsSinceEpoch(-1999, Qt::UTC)), -1);
}

} // namespace
} // namespace tesra::search
