#include "data/search/edit_distance.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

namespace tesra::search {
namespace {

TEST(BoundedEditDistance, CountsEditsToTheWordOrABeginningAtLeastAsLong) {
    struct Case {
        const char* typed;
        const char* word;
        int bound;
        std::optional<int> edits;
    };
    const Case cases[] = {
        {"server", "server", 1, 0},
        {"serevr", "server", 1, 1}, // two neighbours swapped
        {"meetnig", "meeting", 1, 1},
        {"servar", "server", 1, 1},  // one changed
        {"sever", "server", 1, 1},   // one left out
        {"serrver", "server", 1, 1}, // one added
        {"servr", "servers", 1, 1},  // a beginning of the word
        {"esrver", "server", 1, 1},  // the first two swapped
        {"aserver", "server", 1, 1}, // a letter added in front
        {"serv", "servers", 0, 0},
        {"serevr", "serverless", 1, 1},
        {"esrvre", "server", 1, std::nullopt}, // two swaps
        {"esrvre", "server", 2, 2},
        {"xylophone", "photo", 2, std::nullopt},
        {"zebra", "bravo", 1, std::nullopt},
        // A beginning shorter than the typed word is no match: "serv" is not "ser" with one extra letter.
        {"serv", "ser", 0, std::nullopt},
        {"servx", "ser", 1, std::nullopt},
        {"serv", "sera", 1, 1},
        // Optimal string alignment: a swapped pair is not edited again ("abc" to "ca" takes three, not two).
        {"abc", "ca", 2, std::nullopt},
        {"abc", "ca", 3, 3},
        {"abcdefghijklm", "abdcefhgijkml", 3, 3},
        {"abcdefghijklm", "badcefhgijkml", 3, std::nullopt},
        // The bound is at most three edits.
        {"abcdefghijklm", "nopqabcdefghijklm", 9, std::nullopt},
        {"", "anything", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " -> " + c.word);
        EXPECT_EQ(boundedEditDistance(QString::fromUtf8(c.typed), QString::fromUtf8(c.word), c.bound), c.edits);
    }
}

// The work is bounded by the typed word times the band, and ends at the first row beyond the bound: a long word
// compared with another long one, or with a long unrelated one, answers without a table of their product.
TEST(BoundedEditDistance, LongWordsStayWithinTheBand) {
    const QString typed = QString(4000, u'a') + QStringLiteral("xyz");
    EXPECT_EQ(boundedEditDistance(typed, QString(4000, u'a') + QStringLiteral("xzy"), 1), 1);
    EXPECT_EQ(boundedEditDistance(typed, QString(4003, u'a'), 3), 3);
    EXPECT_FALSE(boundedEditDistance(typed, QString(100'000, u'b'), 3).has_value());
}

} // namespace
} // namespace tesra::search
