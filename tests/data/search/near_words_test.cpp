#include "data/search/near_words.h"

#include "data/store/index_text.h"

#include <gtest/gtest.h>

#include <QString>

namespace tesra::search {
namespace {

bool held(const QString& query, const QString& text) {
    return NearWords(detail::trigramWords(query)).heldBy(store::foldDiacritics(text));
}

// The trigram leg's items share three-letter windows with the query; only those holding a query word, or a word
// a typo or two away from one, are listed.
TEST(NearWords, AnItemHoldsAQueryWordOrANearOne) {
    struct Case {
        const char* query;
        const char* text;
        bool held;
    };
    const Case cases[] = {
        // Partial words: the typed word inside a longer one.
        {"apple", "pineapple juice", true},
        {"serv", "restart the servers", true},
        {"docs.python", "https://docs.python.org/3/library", true},
        // Typos: a letter swapped, changed, left out or added, or a typo in the beginning of a longer word.
        {"serevr", "restart the server now", true},
        {"meetnig", "Budget meeting moved", true},
        {"netwrk", "network timeout", true},
        {"servr", "servers are down", true},
        {"recieve", "please receive it", true},
        // Case and accents as the index folds them.
        {"CREME", "Crème brûlée", true},
        {"brulee", "Crème brûlée", true},
        {"brulle", "Crème Brûlée", true},
        {"привте", "скажи привет", true},
        {"привте", "скажи пока", false},
        // One shared window is no match.
        {"xylophone", "photo.jpg", false},
        {"zebra", "probe-B-bravo", false},
        {"crossings", "Budget meeting moved", false},
        {"serq", "a quiet sea", false},
        // Two edits are too many for a word of up to seven letters, enough from eight.
        {"esrvre", "server", false},
        {"recieveing", "receiving", true},
        // Any word of the query may match; runs of letters within a typed word count one by one.
        {"xylophone meetnig", "Budget meeting moved", true},
        {"serevr.log", "the server is down", true},
        {"probe-x", "probe-B-bravo", true},
        {"bravo-zz", "probe-B-bravo", true},
        // Runs shorter than three letters name nothing: "b" would be in too many texts.
        {"b-xylophone", "probe-B-bravo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " in " + c.text);
        EXPECT_EQ(held(QString::fromUtf8(c.query), QString::fromUtf8(c.text)), c.held);
    }
}

TEST(NearWords, TypoBoundGrowsWithTheWord) {
    const std::pair<qsizetype, int> bounds[] = {{3, 0}, {4, 1}, {7, 1}, {8, 2}, {11, 2}, {12, 3}, {40, 3}};
    for (const auto& [length, bound] : bounds)
        EXPECT_EQ(typoBound(length), bound) << length;
}

// A long text is read for typos up to a bound; the typed word itself is found anywhere in it.
TEST(NearWords, TyposAreLookedForInTheBeginningOfALongText) {
    const QString filler = QStringLiteral("lorem ipsum ").repeated(NearWords::kScannedChars / 12 + 1);
    EXPECT_TRUE(held(QStringLiteral("meetnig"), QStringLiteral("meeting ") + filler));
    EXPECT_FALSE(held(QStringLiteral("meetnig"), filler + QStringLiteral("meeting")));
    EXPECT_TRUE(held(QStringLiteral("meeting"), filler + QStringLiteral("meeting")));
}

} // namespace
} // namespace tesra::search
