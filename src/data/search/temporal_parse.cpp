/*
 * Finds a date phrase in a search text and turns it into a range of epoch seconds plus the text
 * left over. parseTemporal takes Today from the given clock, folds the query to lower case and
 * tries the rules in order; a rule's function turns its match into a Window of day numbers, and
 * accept caps or refuses that. The arithmetic stays in whole days until accept, so daylight saving
 * changes cannot shift it. An empty optional means "no such window" at every step.
 */
#include "data/search/temporal_parse.h"

#include "util/regex/ecma_regex.h"

#include <QDate>
#include <QList>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace tesra::search {
namespace {

// A calendar day as the number of days since 1970-01-01 in the proleptic Gregorian calendar with a year 0
// (QDate has none, so year arithmetic is done here and QDate only meets the result).
using Day = qint64;

// The local date-time range we promise to handle: 100,000,000 days either side of the epoch (about 273,000
// years). A phrase whose window leaves it gives no result rather than a wrapped-around date.
constexpr Day kMaxDays = 100'000'000;
// Slightly wider than the limit in days (100,000,000 days are about 273,800 years): it keeps year
// arithmetic small, and inRange draws the exact edge.
constexpr qint64 kMaxYear = 300'000;
// Any amount above this leaves the range above in every unit, and keeping amounts below it means the
// arithmetic on them can never overflow.
constexpr qint64 kMaxAmount = 1'000'000'000;
// QDate counts Julian days, in which 1970-01-01 is 2440588; this offset converts between that
// count and Day.
constexpr qint64 kJulianDayOfEpoch = 2440588;

// Years here include 0 and negative values, unlike those of QDate.
struct Civil {
    qint64 year = 0;
    int month = 1;
    int day = 1;
};

// Rounds down where C++ division rounds towards zero: -1 by 12 gives -1, not 0. Years before 0 and
// months before January depend on it.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool isLeap(qint64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table, so it must already be known to lie in 1 to 12.
int daysInMonth(qint64 y, int m) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

bool isValidDate(qint64 y, qint64 m, qint64 d) {
    // The month is tested before daysInMonth runs, because the && chain is what keeps the table
    // index in bounds.
    return m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, int(m)) && y >= -kMaxYear && y <= kMaxYear;
}

// Days since the epoch of a valid date (Hinnant's days_from_civil).
Day daysFromCivil(qint64 y, int m, int d) {
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day falls at the very end of its year.
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    // Days since 1 March: the month term gives the days before the month. For 1 January it is (153
    // * 10 + 2) / 5 = 306.
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and the epoch.
    // 1970-01-01 has era 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, with the same March-based years. Day 0 gives doe 135080, yoe 369,
// doy 306 and mp 10, which is 1 January of 369 + 1600 + 1 = 1970.
Civil civilFromDays(Day z) {
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    // The corrections take out leap days before the division by 365. Day 1460, the last of the
    // first four years, gives 1459 / 365 = 3 and so stays in the fourth year.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2), month, day};
}

// Passes a day through unchanged when it lies within the limits, both ends included, so it can
// wrap any calculated day.
std::optional<Day> inRange(Day d) {
    if (d < -kMaxDays || d > kMaxDays) return std::nullopt;
    return d;
}

// D(y, m, d) for a valid date.
std::optional<Day> dateDay(qint64 y, qint64 m, qint64 d) {
    // A day the month does not have gives nothing instead of rolling over: 2023-02-29 does not
    // become 1 March.
    if (!isValidDate(y, m, d)) return std::nullopt;
    return inRange(daysFromCivil(y, int(m), int(d)));
}

// MS(y, m): months outside 1 to 12 roll into the neighbouring years.
std::optional<Day> monthStart(qint64 y, qint64 m) {
    if (y < -kMaxYear || y > kMaxYear || m < -kMaxAmount || m > kMaxAmount) return std::nullopt;
    // Months are counted from year 0, so month 0 of 2024 gives 24287, which splits into year 2023
    // and month 12. The bounds above keep the product from overflowing.
    const qint64 total = y * 12 + (m - 1);
    const qint64 year = floorDiv(total, 12);
    return dateDay(year, total - year * 12 + 1, 1);
}

std::optional<Day> yearStart(qint64 y) { return dateDay(y, 1, 1); }

// The start of the day in local time, or nothing when the day is out of range or has no start that
// can be found.
std::optional<qint64> dayStartSecs(Day day) {
    if (!inRange(day)) return std::nullopt;
    return localDayStart(QDate::fromJulianDay(day + kJulianDayOfEpoch));
}

// A rule's candidate: [start, end) of days, or (open, end).
struct Window {
    // Missing means that the window has no earliest day, not that a calculation failed.
    std::optional<Day> start;
    Day end = 0;
};

// Here a missing start is a failed calculation and drops the window. Windows meant to have no
// start go through openWindow, so the two cases cannot be confused.
std::optional<Window> window(std::optional<Day> start, std::optional<Day> end) {
    if (!start || !end) return std::nullopt;
    return Window{start, *end};
}

std::optional<Window> openWindow(std::optional<Day> end) {
    if (!end) return std::nullopt;
    return Window{std::nullopt, *end};
}

// For December the end is month 13, which monthStart rolls into the next January.
std::optional<Window> monthWindow(qint64 y, qint64 m) { return window(monthStart(y, m), monthStart(y, m + 1)); }

std::optional<Window> yearWindow(qint64 y) { return window(yearStart(y), yearStart(y + 1)); }

std::optional<Window> dayWindow(std::optional<Day> day) {
    if (!day) return std::nullopt;
    // The next day is checked too, as the last day in range has no end within it.
    return window(day, inRange(*day + 1));
}

// Where every phrase is measured from: today's day, year and month, and the Monday that began this week.
struct Today {
    Day t = 0;
    qint64 year = 0;
    int month = 1;
    Day weekStart = 0;

    // Not range-checked: callers wrap the result in inRange, or leave an extreme day for
    // dayStartSecs to refuse.
    [[nodiscard]] Day plus(qint64 days) const { return t + days; }
    // Year of a month named without one: a month later in the year than this one was last year's.
    [[nodiscard]] qint64 inferYear(int m) const { return m > month ? year - 1 : year; }
    // Ends at tomorrow's start, so today is included.
    [[nodiscard]] std::optional<Window> untilTomorrow(std::optional<Day> start) const { return window(start, plus(1)); }
};

// Every alternative begins with the three letters that monthNumber looks up. The text has no group
// of its own, so each rule must wrap it in one.
const QString kMonthWords = QStringLiteral("jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|jun(?:e)?|jul(?:y)?|"
                                           "aug(?:ust)?|sept|sep(?:tember)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?");
const QString kAmountWords = QStringLiteral("\\d+|a|an|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve");
// What may follow "from", "to", "before" and the like. It needs to accept the same forms as
// parseOperand, which reads the captured text again.
const QString kOperand = QStringLiteral("(?:\\d{4}-\\d{2}(?:-\\d{2})?|(?:") + kMonthWords +
                         QStringLiteral(")\\.?(?:\\s+\\d{4})?|\\d{4}|today|yesterday)");

int monthNumber(const QString& word) {
    static const QStringList kMonths{QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                     QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                     QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                     QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    // Three letters are enough to tell the months apart, so "sept" and "september" both give 9. A
    // word that is no month would give 0.
    return int(kMonths.indexOf(word.left(3))) + 1;
}

// A run of digits too long for 64 bits, or a number beyond any calendar we handle, gives no amount.
std::optional<qint64> number(const QString& digits) {
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok || value > kMaxAmount) return std::nullopt;
    return value;
}

std::optional<qint64> amount(const QString& word) {
    static const QStringList kWords{QStringLiteral("one"),   QStringLiteral("two"),    QStringLiteral("three"),
                                    QStringLiteral("four"),  QStringLiteral("five"),   QStringLiteral("six"),
                                    QStringLiteral("seven"), QStringLiteral("eight"),  QStringLiteral("nine"),
                                    QStringLiteral("ten"),   QStringLiteral("eleven"), QStringLiteral("twelve")};
    // The article counts as one, so "a week ago" and "1 week ago" mean the same.
    if (word == QLatin1String("a") || word == QLatin1String("an")) return 1;
    if (const qsizetype i = kWords.indexOf(word); i >= 0) return i + 1;
    return number(word);
}

enum class Unit { Day, Week, Month, Year };

// Tests only the beginning, so singular and plural forms are both accepted.
std::optional<Unit> unit(const QString& word) {
    if (word.startsWith(QLatin1String("day"))) return Unit::Day;
    if (word.startsWith(QLatin1String("week"))) return Unit::Week;
    if (word.startsWith(QLatin1String("month"))) return Unit::Month;
    if (word.startsWith(QLatin1String("year"))) return Unit::Year;
    return std::nullopt;
}

qint64 yearOr(const std::optional<QString>& digits, qint64 inferred) {
    // The patterns capture exactly four digits for a year, so this conversion cannot overflow.
    return digits ? digits->toLongLong() : inferred;
}

// "march 5" or "5th march", with the year given or inferred.
std::optional<Window> monthDay(const Today& today, const QString& monthWord, const QString& day,
                               const std::optional<QString>& year) {
    // The year is inferred from the month alone. On 3 March "march 5" is therefore this year's,
    // still to come, and accept refuses it; in February it is last year's.
    const int month = monthNumber(monthWord);
    return dayWindow(dateDay(yearOr(year, today.inferYear(month)), month, day.toLongLong()));
}

// "2024-06" or "2024-06-01", as a pattern's groups 1 to 3.
std::optional<Window> isoWindow(const RegexMatch& m) {
    const qint64 year = m.captured(1).toLongLong();
    const qint64 month = m.captured(2).toLongLong();
    // Checked here because monthStart would turn month 13 into the next January instead of
    // refusing it.
    if (month < 1 || month > 12) return std::nullopt;
    if (!m.groups.value(3)) return monthWindow(year, month);
    return dayWindow(dateDay(year, month, m.captured(3).toLongLong()));
}

// An operand of "from X to Y" and "before X": always a window with a start.
std::optional<Window> parseOperand(const QString& text, const Today& today, std::optional<qint64> yearHint) {
    static const EcmaRegex kIso(QStringLiteral("^(\\d{4})-(\\d{2})(?:-(\\d{2}))?$"));
    static const EcmaRegex kMonth(QStringLiteral("^(") + kMonthWords + QStringLiteral(")\\.?(?:\\s+(\\d{4}))?$"));
    static const EcmaRegex kYear(QStringLiteral("^(\\d{4})$"));

    // The patterns below are anchored at both ends and know only lower case, so the operand is
    // trimmed and folded first.
    const QString operand = text.trimmed().toLower();
    if (operand == QLatin1String("today")) return dayWindow(today.t);
    if (operand == QLatin1String("yesterday")) return dayWindow(today.plus(-1));
    if (const auto m = kIso.match(operand)) return isoWindow(*m);
    if (const auto m = kMonth.match(operand)) {
        const int month = monthNumber(m->captured(1));
        // A year in the operand comes first, then the caller's hint, and only then the year
        // inferred from today.
        const qint64 year =
            m->groups.value(2) ? m->captured(2).toLongLong() : yearHint.value_or(today.inferYear(month));
        return monthWindow(year, month);
    }
    if (const auto m = kYear.match(operand)) return yearWindow(m->captured(1).toLongLong());
    return std::nullopt;
}

using RuleWindow = std::function<std::optional<Window>(const RegexMatch&, const Today&)>;

// A pattern and the function that reads its groups. The group numbers used in the function are
// tied to the pattern it is registered with in rules().
struct Rule {
    EcmaRegex pattern;
    RuleWindow window;
};

std::optional<Window> isoDate(const RegexMatch& m, const Today&) { return isoWindow(m); }

std::optional<Window> fromTo(const RegexMatch& m, const Today& today) {
    // The end is read first because its year serves as the hint for a start without one: "from
    // march to june 2024" begins in March 2024.
    const auto last = parseOperand(m.captured(2), today, std::nullopt);
    if (!last) return std::nullopt;
    const qint64 year = civilFromDays(*last->start).year;
    auto first = parseOperand(m.captured(1), today, year);
    if (!first) return std::nullopt;
    // "from dec to jan": a month named without its year that would start after the end month lies in the year
    // before (an operand with its own year reads the same under either hint and stays as it is).
    if (*first->start > *last->start) {
        if (const auto earlier = parseOperand(m.captured(1), today, year - 1);
            earlier && *earlier->start <= *last->start)
            first = earlier;
    }
    // The end operand is included whole: "from march to june 2024" runs up to 1 July. If the start
    // still lies after the end, as in "from 2024 to 2022", accept refuses the window.
    return window(first->start, last->end);
}

std::optional<Window> openEnded(const RegexMatch& m, const Today& today) {
    const auto operand = parseOperand(m.captured(2), today, std::nullopt);
    if (!operand) return std::nullopt;
    // Collapses the white space inside "up  to" and "as  of", so the comparisons below see single
    // spaces.
    const QString keyword = m.captured(1).simplified();
    // "after" begins where the operand ends, so "after march 2024" starts on 1 April; "since"
    // includes the operand and starts on 1 March.
    if (keyword == QLatin1String("after")) return today.untilTomorrow(operand->end);
    if (keyword == QLatin1String("since") || keyword == QLatin1String("as of"))
        return today.untilTomorrow(operand->start);
    return openWindow(operand->start); // before, until, up to
}

std::optional<Window> numericDate(const RegexMatch& m, const Today& today) {
    qint64 month = m.captured(1).toLongLong();
    qint64 day = m.captured(2).toLongLong();
    // Month first, unless the first number cannot be a month and the second can.
    if (month > 12 && day <= 12) std::swap(month, day);
    // "13/5" has been swapped to 13 May by now, while "13/14" fits neither order and stops here.
    if (month < 1 || month > 12) return std::nullopt;
    return dayWindow(dateDay(yearOr(m.groups.value(3), today.inferYear(int(month))), month, day));
}

std::optional<Window> monthThenDay(const RegexMatch& m, const Today& today) {
    return monthDay(today, m.captured(1), m.captured(2), m.groups.value(3));
}

std::optional<Window> dayThenMonth(const RegexMatch& m, const Today& today) {
    return monthDay(today, m.captured(2), m.captured(1), m.groups.value(3));
}

std::optional<Window> monthAndYear(const RegexMatch& m, const Today&) {
    return monthWindow(m.captured(2).toLongLong(), monthNumber(m.captured(1)));
}

// The unit sets the width of the window: one day, one whole week from Monday, one calendar month
// or one calendar year.
std::optional<Window> amountAgo(const RegexMatch& m, const Today& today) {
    const auto n = amount(m.captured(1));
    const auto u = unit(m.captured(2));
    if (!n || !u) return std::nullopt;
    switch (*u) {
    case Unit::Day:
        return dayWindow(inRange(today.plus(-*n)));
    case Unit::Week: {
        // Counted from this week's Monday, so "1 week ago" is the whole previous week, not the day
        // seven days back.
        const Day start = today.weekStart - 7 * *n;
        return window(inRange(start), inRange(start + 7));
    }
    case Unit::Month:
        // May go to zero or below: in March "3 months ago" is month 0, which monthStart reads as
        // last December.
        return monthWindow(today.year, today.month - *n);
    case Unit::Year:
        return yearWindow(today.year - *n);
    }
    return std::nullopt;
}

// "few", "several" and "couple" share one window per unit. Days run from 5 to 2 days ago, weeks
// from 28 to 8 days ago; in June the months are February to May, and in 2024 the years are 2020 to
// 2022.
std::optional<Window> vagueAgo(const RegexMatch& m, const Today& today) {
    switch (unit(m.captured(2)).value_or(Unit::Day)) {
    case Unit::Day:
        return window(today.plus(-5), today.plus(-1));
    case Unit::Week:
        return window(today.plus(-28), today.plus(-7));
    case Unit::Month:
        return window(monthStart(today.year, today.month - 4), monthStart(today.year, today.month));
    case Unit::Year:
        return window(yearStart(today.year - 4), yearStart(today.year - 1));
    }
    return std::nullopt;
}

// These phrases only bound the end. In June "months ago" means before 1 April, in 2024 "years ago"
// means before 1 January 2023, "ages ago" ends 90 days back and the others 30.
std::optional<Window> indefinitePast(const RegexMatch& m, const Today& today) {
    const QString phrase = m.captured(1);
    if (phrase.startsWith(QLatin1String("month"))) return openWindow(monthStart(today.year, today.month - 2));
    if (phrase.startsWith(QLatin1String("year"))) return openWindow(yearStart(today.year - 1));
    if (phrase.startsWith(QLatin1String("ages"))) return openWindow(today.plus(-90));
    return openWindow(today.plus(-30));
}

// Runs through today, unlike amountAgo. Days and weeks count back from today, while months and
// years go back to the first of one: on 10 March "last 2 months" starts on 1 January.
std::optional<Window> lastAmount(const RegexMatch& m, const Today& today) {
    const auto n = amount(m.captured(1));
    const auto u = unit(m.captured(2));
    if (!n || !u) return std::nullopt;
    switch (*u) {
    case Unit::Day:
        return today.untilTomorrow(inRange(today.plus(-*n)));
    case Unit::Week:
        return today.untilTomorrow(inRange(today.plus(-7 * *n)));
    case Unit::Month:
        return today.untilTomorrow(monthStart(today.year, today.month - *n));
    case Unit::Year:
        return today.untilTomorrow(yearStart(today.year - *n));
    }
    return std::nullopt;
}

// From the first day of the period through today. The pattern captures no day unit, so that case
// only completes the switch.
std::optional<Window> thisPeriod(const RegexMatch& m, const Today& today) {
    switch (unit(m.captured(1)).value_or(Unit::Day)) {
    case Unit::Week:
        return today.untilTomorrow(today.weekStart);
    case Unit::Month:
        return today.untilTomorrow(monthStart(today.year, today.month));
    case Unit::Year:
        return today.untilTomorrow(yearStart(today.year));
    case Unit::Day:
        break;
    }
    return std::nullopt;
}

std::optional<Window> lastNamedMonth(const RegexMatch& m, const Today& today) {
    const int month = monthNumber(m.captured(1));
    // The current month does not count as past: in March "last march" is last year's, while in May
    // it is this year's.
    return monthWindow(month < today.month ? today.year : today.year - 1, month);
}

// The whole previous calendar period, ending where the current one begins, whereas "last 1 week"
// in lastAmount runs through today.
std::optional<Window> lastPeriod(const RegexMatch& m, const Today& today) {
    switch (unit(m.captured(1)).value_or(Unit::Day)) {
    case Unit::Week:
        return window(today.weekStart - 7, today.weekStart);
    case Unit::Month:
        return monthWindow(today.year, today.month - 1);
    case Unit::Year:
        return yearWindow(today.year - 1);
    case Unit::Day:
        break;
    }
    return std::nullopt;
}

std::optional<Window> namedDay(const RegexMatch& m, const Today& today) {
    const QString word = m.captured(1);
    if (word == QLatin1String("today")) return dayWindow(today.t);
    if (word == QLatin1String("yesterday")) return dayWindow(today.plus(-1));
    // Always lies in the future, so accept refuses it and the word stays in the search text.
    if (word == QLatin1String("tomorrow")) return dayWindow(today.plus(1));
    return today.untilTomorrow(today.plus(-3)); // the other day
}

std::optional<Window> recently(const RegexMatch& m, const Today& today) {
    const QString word = m.captured(1);
    // Reaches back to yesterday's start, so the phrase still finds something shortly after
    // midnight.
    if (word.startsWith(QLatin1String("just")) || word.startsWith(QLatin1String("moment")))
        return today.untilTomorrow(today.plus(-1));
    return today.untilTomorrow(today.plus(-30));
}

std::optional<Window> monthAlone(const RegexMatch& m, const Today& today) {
    const QString word = m.captured(2);
    // "may" and "march" are ordinary words too; only "in may" is sure to be a date.
    if (!m.groups.value(1) && (word.startsWith(QLatin1String("may")) || word.startsWith(QLatin1String("mar"))))
        return std::nullopt;
    const int month = monthNumber(word);
    return monthWindow(today.inferYear(month), month);
}

std::optional<Window> inYear(const RegexMatch& m, const Today&) { return yearWindow(m.captured(1).toLongLong()); }

std::optional<Window> bareYear(const RegexMatch& m, const Today& today) {
    const qint64 year = m.captured(1).toLongLong();
    // A bare number is a weaker sign of a date than "in 1950", so only years from 1970 to the
    // current one are taken.
    if (year < 1970 || year > today.year) return std::nullopt;
    return yearWindow(year);
}

QString pattern(std::initializer_list<QString> parts) {
    QString joined;
    for (const QString& part : parts)
        joined += part;
    return joined;
}

// The order matters: the first rule with an acceptable window wins.
const std::vector<Rule>& rules() {
    // Built on the first call and kept, so the patterns are not set up again for each search.
    static const std::vector<Rule> kRules = [] {
        const QString months = QStringLiteral("(") + kMonthWords + QStringLiteral(")");
        const QString amounts = QStringLiteral("(") + kAmountWords + QStringLiteral(")");
        std::vector<Rule> r;
        auto add = [&r](const QString& text, RuleWindow window) { r.push_back({EcmaRegex(text), std::move(window)}); };
        add(QStringLiteral("\\b(\\d{4})-(\\d{2})(?:-(\\d{2}))?\\b"), isoDate);
        add(pattern({QStringLiteral("\\bfrom\\s+("), kOperand,
                     QStringLiteral(")\\s+(?:to|through|thru|until|-|\\u2013|\\u2014)\\s+("), kOperand,
                     QStringLiteral(")\\b")}),
            fromTo);
        // Has to come before the plain month and year rules, which would read "before march 2024"
        // as March 2024 itself.
        add(pattern({QStringLiteral("\\b(before|after|since|until|up\\s+to|as\\s+of)\\s+("), kOperand,
                     QStringLiteral(")\\b")}),
            openEnded);
        add(QStringLiteral("\\b(\\d{1,2})/(\\d{1,2})(?:/(\\d{4}))?\\b(?!\\d)"), numericDate);
        // The end of the pattern keeps "march 2024" from being read as day 20: no word boundary
        // follows the first two digits, so the phrase is left for monthAndYear.
        add(pattern({QStringLiteral("\\b(?:in\\s+)?"), months,
                     QStringLiteral("\\.?\\s+(\\d{1,2})(?:st|nd|rd|th)?(?:,?\\s+(\\d{4}))?\\b(?!\\d)")}),
            monthThenDay);
        // Comes before monthAndYear, which would take "march 2024" out of "5 march 2024" and lose
        // the day.
        add(pattern({QStringLiteral("\\b(\\d{1,2})(?:st|nd|rd|th)?\\s+"), months,
                     QStringLiteral("(?:,?\\s+(\\d{4}))?\\b(?!\\d)")}),
            dayThenMonth);
        add(pattern({QStringLiteral("\\b(?:in\\s+)?"), months, QStringLiteral("\\.?\\s+(\\d{4})\\b")}), monthAndYear);
        add(pattern({QStringLiteral("\\b"), amounts, QStringLiteral("\\s+(day|week|month|year)s?\\s+ago\\b")}),
            amountAgo);
        add(QStringLiteral("\\b(?:a\\s+)?(few|several|couple(?:\\s+of)?)\\s+(day|week|month|year)s?\\s+ago\\b"),
            vagueAgo);
        // Must follow the two rules with an amount, since it would also match the "years ago" in
        // "2 years ago".
        add(QStringLiteral("\\b((?:months?|years?)\\s+ago|a\\s+while\\s+ago|a\\s+long\\s+time\\s+ago|ages\\s+ago)\\b"),
            indefinitePast);
        add(pattern(
                {QStringLiteral("\\b(?:last|past)\\s+"), amounts, QStringLiteral("\\s+(day|week|month|year)s?\\b")}),
            lastAmount);
        add(QStringLiteral("\\bthis\\s+(week|month|year)\\b"), thisPeriod);
        // Must precede monthAlone, which would take "june" from "last june" and infer the year
        // differently.
        add(pattern({QStringLiteral("\\blast\\s+"), months, QStringLiteral("\\b")}), lastNamedMonth);
        add(QStringLiteral("\\blast\\s+(week|month|year)\\b"), lastPeriod);
        add(QStringLiteral("\\b(today|yesterday|tomorrow|the\\s+other\\s+day)\\b"), namedDay);
        add(QStringLiteral("\\b(recently|lately|just\\s+now|moments?\\s+ago)\\b"), recently);
        // The lookahead leaves a month followed by a number alone.
        add(pattern({QStringLiteral("\\b(in\\s+)?"), months, QStringLiteral("\\b(?!\\s+\\d)")}), monthAlone);
        add(QStringLiteral("\\bin\\s+(\\d{4})\\b"), inYear);
        // The lookbehinds skip a number right after a slash, a hyphen, or a digit and a space, so
        // the 2024 in "room 12 2024" is not a year.
        add(QStringLiteral("(?<![/\\-])(?<!\\d\\s)\\b(\\d{4})\\b"), bareYear);
        return r;
    }();
    return kRules;
}

// Lower-cases A-Z only, so every index into the result is the same index into the query as typed (full
// Unicode lower-casing changes lengths, e.g. for "İ").
QString foldAscii(const QString& text) {
    QString folded = text;
    for (QChar& c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

// Cuts the phrase from the query as typed, using offsets found in the folded text; this works only
// because both have the same length.
QString residualAround(const QString& query, const QString& folded, const RegexMatch& match) {
    // A connector directly before the phrase goes with it: "notes from march 2024 trip" leaves
    // "notes trip". The word boundary keeps the "in" of "login yesterday".
    static const EcmaRegex kConnector(QStringLiteral("(?:\\b(?:from|since|in|on|during|as of|back in)\\s+)$"));
    static const EcmaRegex kSpaces(QStringLiteral("\\s+"));

    qsizetype beforeEnd = match.start;
    if (const auto connector = kConnector.match(QStringView(folded).left(match.start))) beforeEnd = connector->start;
    QString joined =
        kSpaces.replaceAll(query.left(beforeEnd) + QLatin1Char(' ') + query.mid(match.end), QStringLiteral(" "));
    // Runs of white space are single spaces by now, so removing one at each end trims the text
    // fully.
    if (joined.startsWith(QLatin1Char(' '))) joined.remove(0, 1);
    if (joined.endsWith(QLatin1Char(' '))) joined.chop(1);
    return joined;
}

std::optional<Today> todayOf(const QDateTime& now) {
    const QDate date = now.toLocalTime().date();
    if (!date.isValid()) return std::nullopt;
    const Day t = date.toJulianDay() - kJulianDayOfEpoch;
    const Civil civil = civilFromDays(t);
    // dayOfWeek is 1 for Monday and 7 for Sunday, so the days since Monday are 0 and 6: (1 + 6) %
    // 7 and (7 + 6) % 7.
    return Today{.t = t, .year = civil.year, .month = civil.month, .weekStart = t - (date.dayOfWeek() + 6) % 7};
}

// Turns a candidate into epoch seconds and caps it at tomorrow's midnight; a window that is empty once capped
// (it lies wholly in the future) is rejected.
std::optional<models::DateRange> accept(const Window& candidate, const Today& today) {
    const auto tomorrow = dayStartSecs(today.plus(1));
    const auto end = dayStartSecs(candidate.end);
    if (!tomorrow || !end) return std::nullopt;
    // The current year, for example, ends tomorrow at midnight instead of next January.
    const qint64 cappedEnd = std::min(*end, *tomorrow);
    if (!candidate.start) return models::DateRange{.from = std::nullopt, .to = cappedEnd};
    const auto start = dayStartSecs(*candidate.start);
    // Also refuses windows whose start is not before their end, which the rule functions do not
    // check themselves.
    if (!start || *start >= cappedEnd) return std::nullopt;
    return models::DateRange{.from = start, .to = cappedEnd};
}

bool overlapsAny(const QList<std::pair<qsizetype, qsizetype>>& spans, const RegexMatch& match) {
    // Spans are half-open, so two that merely touch do not overlap.
    return std::any_of(spans.begin(), spans.end(),
                       [&](const auto& span) { return match.start < span.second && span.first < match.end; });
}

} // namespace

// Drops the milliseconds; the division rounds towards zero.
qint64 secs(const QDateTime& time) { return time.toMSecsSinceEpoch() / 1000; }

std::optional<qint64> localDayStart(const QDate& date) {
    // A time zone change can skip a whole local day, which then has no start. The next days are
    // tried, so the boundary moves to the first moment after the gap.
    for (int ahead = 0; ahead < 3; ++ahead) {
        const QDateTime start = date.addDays(ahead).startOfDay(Qt::LocalTime);
        if (start.isValid()) return secs(start);
    }
    return std::nullopt;
}

TemporalParse parseTemporal(const QString& query, const QDateTime& now) {
    const auto today = todayOf(now);
    // Without a valid clock nothing can be measured, so the query comes back whole, just as when
    // no phrase is found.
    if (!today) return {.range = std::nullopt, .residual = query, .phrase = {}};
    const QString folded = foldAscii(query);
    // A date-like span that named no usable window ("2024-02-30", "after today") stays claimed, so a later,
    // looser rule cannot reread a piece of it ("2024" as a year, "today" as a day).
    QList<std::pair<qsizetype, qsizetype>> refused;
    for (const Rule& rule : rules()) {
        // Rule order outranks position in the text: "yesterday 2024-06-01" gives 1 June 2024 and
        // leaves "yesterday" as a search word.
        for (const RegexMatch& match : rule.pattern.matchAll(folded)) {
            if (overlapsAny(refused, match)) continue;
            const auto candidate = rule.window(match, *today);
            const auto range = candidate ? accept(*candidate, *today) : std::nullopt;
            if (!range) {
                refused.append({match.start, match.end});
                continue;
            }
            // The first accepted window ends the search, so further date phrases stay in the
            // residual. The phrase is cut from the query and keeps its capitals.
            return {.range = range,
                    .residual = residualAround(query, folded, match),
                    .phrase = query.mid(match.start, match.end - match.start)};
        }
    }
    return {.range = std::nullopt, .residual = query, .phrase = {}};
}

} // namespace tesra::search
