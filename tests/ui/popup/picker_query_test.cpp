/*
 * Checks how the picker's search text, sort button, tags, scope and date filter become one query.
 * assembleQuery takes them with the current time and returns the words to search, the sort, the
 * two ends of the window and the parsed date phrase. dateChipLabel and effectiveRange then combine
 * that parse with the filter. Precedence differs by input: a typed sort word beats the button, but
 * a set date filter beats a typed date phrase.
 */
#include "ui/popup/query/picker_query.h"

#include "models/display_labels.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesra::ui {
namespace {

using models::DateRange;
using models::SortMode;

// A fixed moment in the middle of a day, so that relative phrases give the same dates on each run.
const QDateTime kNow(QDate(2025, 6, 18), QTime(15, 30), Qt::LocalTime);

// Local time, like kNow, so the expected ends hold in whatever time zone the tests run. The result
// is in seconds.
qint64 localMidnight(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

TEST(PickerQuery, SortWordsOrderOnlyThisQueryAndLeaveTheRestAsWords) {
    struct Case {
        const char* typed;
        // `button` is the sort set in the window and `sort` the one the query must carry; they
        // differ only where a sort word was typed.
        SortMode button;
        const char* text;
        SortMode sort;
    };
    const std::vector<Case> cases = {
        // Newest words win; the oldest word stays a search word.
        {"latest oldest notes", SortMode::relevance, "oldest notes", SortMode::newest},
        {"most recent invoice", SortMode::relevance, "invoice", SortMode::newest},
        {"NEWEST", SortMode::oldest, "", SortMode::newest},
        {"earliest receipt", SortMode::relevance, "receipt", SortMode::oldest},
        // "recent" alone is no sort word, and sort words inside longer words do not count.
        {"recent invoice", SortMode::newest, "recent invoice", SortMode::newest},
        {"latestversion oldestfirst", SortMode::relevance, "latestversion oldestfirst", SortMode::relevance},
        // A removal in the middle leaves its spaces: only the ends are trimmed.
        {"notes latest here", SortMode::relevance, "notes   here", SortMode::newest},
        {"  plain words  ", SortMode::oldest, "plain words", SortMode::oldest},
        {"", SortMode::relevance, "", SortMode::relevance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const PickerQuery q = assembleQuery({.text = QString::fromUtf8(c.typed), .sort = c.button}, kNow);
        // Compared exactly, inner spaces included: "notes latest here" must give three spaces
        // between the two words left.
        EXPECT_EQ(q.text, QString::fromUtf8(c.text));
        EXPECT_EQ(q.sort, c.sort);
        // A sort word says nothing about dates, so it must not open a window.
        EXPECT_FALSE(q.from.has_value());
        EXPECT_FALSE(q.to.has_value());
    }
}

TEST(PickerQuery, ActiveTagsGoFirstInTheirOrderThenTheWords) {
    const PickerQuery q = assembleQuery({.text = QStringLiteral(" meeting notes "),
                                         .activeTags = {QStringLiteral("work"), QStringLiteral("url")},
                                         .scope = models::Scope::vault},
                                        kNow);
    // The typed text is trimmed before it is joined to the tags; otherwise its leading space would
    // double the one after "tag:url".
    EXPECT_EQ(q.text, QStringLiteral("tag:work tag:url meeting notes"));
    EXPECT_EQ(q.scope, models::Scope::vault);
    EXPECT_EQ(assembleQuery({.activeTags = {QStringLiteral("code")}}, kNow).text, QStringLiteral("tag:code"));
}

TEST(PickerQuery, ATypedDatePhraseIsTheWindowUnlessTheFilterIsSet) {
    // The phrase alone: it becomes the window and leaves the words.
    const PickerQuery typed = assembleQuery({.text = QStringLiteral("invoice yesterday")}, kNow);
    EXPECT_EQ(typed.text, QStringLiteral("invoice"));
    EXPECT_EQ(typed.from, localMidnight(2025, 6, 17));
    // The end is the midnight that closes the day: seen from the 18th, yesterday runs from 00:00
    // on the 17th to 00:00 on the 18th.
    EXPECT_EQ(typed.to, localMidnight(2025, 6, 18));
    EXPECT_EQ(dateChipLabel(std::nullopt, std::nullopt, typed.temporal), QStringLiteral("yesterday"));

    // The filter wins: the phrase stays in the query as words, the chip shows the filter's label.
    const DateRange week{.from = localMidnight(2025, 6, 16), .to = localMidnight(2025, 6, 19)};
    const PickerQuery filtered = assembleQuery({.text = QStringLiteral("invoice yesterday"), .dateRange = week}, kNow);
    EXPECT_EQ(filtered.text, QStringLiteral("invoice yesterday"));
    EXPECT_EQ(filtered.from, week.from);
    EXPECT_EQ(filtered.to, week.to);
    EXPECT_TRUE(filtered.temporal.hasRange()) << "the parse is kept for when the filter is cleared";
    EXPECT_EQ(dateChipLabel(week, QStringLiteral("This week"), filtered.temporal), QStringLiteral("This week"));
    // A filter without a label of its own is named by its dates.
    EXPECT_EQ(dateChipLabel(week, std::nullopt, filtered.temporal), models::formatDateRangeLabel(week));
    EXPECT_EQ(effectiveRange(week, filtered.temporal), week);

    // Without either there is no window and no chip.
    const PickerQuery none = assembleQuery({.text = QStringLiteral("invoice")}, kNow);
    EXPECT_FALSE(effectiveRange(std::nullopt, none.temporal).has_value());
    EXPECT_FALSE(dateChipLabel(std::nullopt, std::nullopt, none.temporal).has_value());
}

TEST(PickerQuery, AnOpenStartedWindowSendsOnlyItsEnd) {
    const DateRange before{.from = std::nullopt, .to = localMidnight(2025, 1, 1)};
    const PickerQuery q = assembleQuery({.dateRange = before}, kNow);
    // The missing start stays unset instead of turning into a zero, which would be a real date.
    EXPECT_FALSE(q.from.has_value());
    EXPECT_EQ(q.to, before.to);
}

} // namespace
} // namespace tesra::ui
