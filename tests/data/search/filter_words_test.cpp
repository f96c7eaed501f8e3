/*
 * Holds the filter-word table, the query parser and the cutting of filters to one account of what
 * a filter is. The first test walks the table itself, so an entry added there is checked against
 * the parser without a new case here. The others use fixed queries, where naming a filter and
 * applying one are separate results: an unknown value names a filter but adds none.
 */
#include "data/search/filter_words.h"

#include "data/search/query_parser.h"

#include <gtest/gtest.h>

namespace tesra::search {
namespace {

TEST(FilterWords, EveryWordsExampleIsAFilterTheParserApplies) {
    for (const FilterWordEntry& entry : filterWords()) {
        SCOPED_TRACE(entry.key.toString().toStdString());
        // Compares addresses: the lookup must return the table's own entry, not an equal copy, and
        // ignore case.
        ASSERT_EQ(filterWordNamed(entry.key.toString().toUpper()), &entry);
        const ParsedQuery parsed = parseQuery(entry.example.toString() + QStringLiteral(" notes"));
        EXPECT_TRUE(parsed.namesFilterWord);
        EXPECT_EQ(parsed.residual, QStringLiteral("notes"));
        // A tag example lands in tags and the others in filters, so only the sum is one for every
        // entry.
        EXPECT_EQ(parsed.tags.size() + parsed.filters.size(), 1);
        for (const QueryFilter& filter : parsed.filters)
            EXPECT_FALSE(filterCondition(filter).sql.isEmpty());
        for (const FilterValue& value : entry.values)
            EXPECT_EQ(filterValueMeaning(entry, value.typed.toString().toUpper()), value.meaning.toString());
    }
    EXPECT_EQ(filterWordNamed(u"mankind"), nullptr);
}

TEST(FilterWords, ValuesAndWhetherTheQueryNamesAFilter) {
    struct Case {
        const char* query;
        bool namesFilterWord;
        QList<QueryFilter> filters;
    };
    const Case cases[] = {
        {"notes", false, {}},
        {"Tag:Work notes", true, {}},
        {"retag:x", true, {}},
        {"notes KIND:IMG", true, {{FilterWord::kind, "photo"}}},
        {"kind:video", true, {{FilterWord::kind, "video"}}},
        {"is:Vault has:image", true, {{FilterWord::is, "kept"}, {FilterWord::has, "blob"}}},
        // Meant as a filter though the value is unknown: not re-ranked by what applies no filter.
        {"notes has:link", true, {}},
        {"is:archived", true, {}},
        {"mankind:x notes", false, {}},
        {"e-mail is", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const ParsedQuery parsed = parseQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(parsed.namesFilterWord, c.namesFilterWord);
        EXPECT_EQ(parsed.filters, c.filters);
    }
}

// The cut goes by the name, not the value: "is:archived" applies no filter yet is removed.
// Splitting without empty parts ignores the spaces left behind.
TEST(FilterWords, WithoutFilterWordsCutsWhatTheParserFinds) {
    EXPECT_EQ(
        withoutFilterWords(QStringLiteral("a tag:x is:archived kind:photo mankind:y")).split(u' ', Qt::SkipEmptyParts),
        (QStringList{"a", "mankind:y"}));
}

} // namespace
} // namespace tesra::search
