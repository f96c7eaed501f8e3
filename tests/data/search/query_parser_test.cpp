/*
 * Checks how a typed query is taken apart, on plain strings and without a database. parseQuery
 * cuts tag:, kind:, is: and has: filters out of the text and leaves a residual. filterCondition
 * then turns a cut filter into an SQL condition plus the values for its placeholders. The
 * remaining tests split free text into phrases, search terms and exclusions, and pick the shorter
 * term list of memoryTerms.
 */
#include "data/search/query_parser.h"

#include <gtest/gtest.h>

namespace tesra::search {
namespace {

// The conditions and kindValues lists follow the order of the filters in the query. A kind
// condition brings one value for its "?", while the is: and has: conditions bring none, so the two
// lists can differ in length.
struct ParseCase {
    const char* query;
    QStringList tags;
    QStringList conditions;
    QStringList kindValues;
    const char* residual;
};

TEST(QueryParser, FiltersAreCutAndTheRestStays) {
    const QString kind = QStringLiteral("r.kind = ?");
    const QString kept = QStringLiteral("r.promoted = 1");
    const QString blob = QStringLiteral("r.blob_key IS NOT NULL");
    // A tag: filter is cut even inside a word, so "retag:x" leaves "re", but "mykind:photo" stays
    // whole. Repeated filters are not merged: has:image and has:blob give the same condition
    // twice. A cut filter leaves a blank behind, which is why "a, tab, is:kept b" ends with two
    // spaces before the "b".
    const ParseCase cases[] = {
        {"TAG:Work report tag:Éclair", {"work", "éclair"}, {}, {}, "report"},
        {"retag:x", {"x"}, {}, {}, "re"},
        {"kind:IMG sunset", {}, {kind}, {"photo"}, "sunset"},
        {"Kind:text kind:files kind:other kind:video",
         {},
         {kind, kind, kind, kind},
         {"string", "file", "other", "video"},
         ""},
        {"mykind:photo", {}, {}, {}, "mykind:photo"},
        {"is:kept has:image has:blob", {}, {kept, blob, blob}, {}, ""},
        {"is:vault  is:archived has:cats", {}, {kept}, {}, "is:archived has:cats"},
        {"a\tis:kept b", {}, {kept}, {}, "a\t  b"},
        {"IS:Vault HAS:Image", {}, {kept, blob}, {}, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.query);
        const ParsedQuery parsed = parseQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(parsed.tags, c.tags);
        QStringList conditions;
        QStringList kindValues;
        for (const QueryFilter& filter : parsed.filters) {
            const FilterCondition condition = filterCondition(filter);
            conditions << condition.sql;
            kindValues << condition.values;
        }
        EXPECT_EQ(conditions, c.conditions);
        EXPECT_EQ(kindValues, c.kindValues);
        EXPECT_EQ(parsed.residual, QString::fromUtf8(c.residual));
    }
}

TEST(QueryParser, WordsPhrasesAndExclusions) {
    // "The" goes as a stop word and the colon inside the quotes becomes a word break. The doubled
    // hyphen makes "draft" neither a term nor an exclusion, and the lone hyphen and the empty
    // quotes yield nothing.
    const QString text = QStringLiteral("The \"Quarterly: Report\" (budget) -memo --draft - -x \"\" café*");
    EXPECT_EQ(queryPhrases(text), QStringList{QStringLiteral("quarterly report")});
    EXPECT_EQ(queryTerms(text), (QStringList{"quarterly", "report", "budget", "café"}));
    EXPECT_EQ(negTerms(text), (QStringList{"memo", "x"}));
    EXPECT_EQ(negTerms(QStringLiteral("\"keep -this\" -that")), QStringList{QStringLiteral("that")});
    // A phrase after a hyphen is excluded as a phrase; inside a word the hyphen does not exclude.
    const QString excluded = QStringLiteral("report -\"Two  Words\" x-\"kept\"");
    EXPECT_EQ(queryPhrases(excluded), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(negTerms(excluded), QStringList{QStringLiteral("two words")});
    // Only stop words: kept, so the query still searches for something.
    EXPECT_EQ(queryTerms(QStringLiteral("The OF")), (QStringList{"the", "of"}));
    EXPECT_TRUE(queryTerms(QStringLiteral("-a --b")).isEmpty());
    // An empty list counts as all stop words, so a true result does not prove that there are
    // words.
    EXPECT_TRUE(allStopWords({}));
    EXPECT_FALSE(allStopWords({QStringLiteral("the"), QStringLiteral("cat")}));
}

TEST(QueryParser, MemoryTerms) {
    // Filters, the stop word "of" and the one-letter "x" drop out, and the rest is lower-cased.
    EXPECT_EQ(memoryTerms(QStringLiteral("tag:work KIND:photo is:kept x Invoice of ACME")),
              (QStringList{"invoice", "acme"}));
    // Eight terms go in and the first six come out, in typed order.
    EXPECT_EQ(memoryTerms(QStringLiteral("a1 b2 c3 d4 e5 f6 g7 h8")),
              (QStringList{"a1", "b2", "c3", "d4", "e5", "f6"}));
    EXPECT_TRUE(memoryTerms(QStringLiteral("tag:work kind:photo x y")).isEmpty());
}

} // namespace
} // namespace tesra::search
