#include "data/search/fts_expression.h"

#include "data/search/query_parser.h"
#include "data/sqlite/statement.h"
#include "data/tagging/tag_synonyms.h"
#include "search_fixture.h"

#include <gtest/gtest.h>

namespace tesra::search {
namespace {

using detail::ftsExpr;

struct ExprCase {
    const char* query;
    const char* expression; // nullptr: no expression
};

// The expression of a typed query as the page search builds it: filters cut first, then the residual text.
std::optional<QString> pageExpr(const char* query) { return ftsExpr(parseQuery(QString::fromUtf8(query)).residual); }

TEST(FtsExpression, TypedQueriesBecomeExactExpressions) {
    const ExprCase cases[] = {
        {"report", R"("report"*)"},
        {"Quarterly  Report", R"("quarterly"* AND "report"*)"},
        {"report -memo", R"(("report"*) NOT "memo")"},
        {"tag:Work \"quarterly report\" budget -memo", R"(("quarterly report" AND "budget"*) NOT "memo")"},
        {"\"(a) b*c\" x", R"("a b c" AND "x"*)"},
        {"the report of", R"("report"*)"},
        {"the of", R"("the"* AND "of"*)"},
        {"retag:x", R"("re"*)"},
        {"mykind:photo", R"("mykind"* AND "photo"*)"},
        {"is:archived", R"("archived"*)"},
        {"has:cats", R"("has"* AND "cats"*)"},
        {"kind:video notes", R"("notes"*)"},
        {"a --b -c", R"(("a"*) NOT "c")"},
        {"-memo", nullptr},
        {"tag:work -memo", nullptr},
        {"( * ^ :", nullptr},
        {"NEAR(a b) OR col:x", R"("near"* AND "b"* AND "col"* AND "x"*)"},
    };
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(c.query);
        const std::optional<QString> expression = pageExpr(c.query);
        if (c.expression == nullptr) {
            EXPECT_FALSE(expression.has_value()) << expression->toStdString();
        } else {
            EXPECT_EQ(expression.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.expression));
        }
    }
}

TEST(FtsExpression, SynonymExpansionAndAnyWord) {
    // "emial" is a misspelling in the synonym table and expands to its row's first synonym and tag.
    const QStringList expansions = tagging::kSynonymExpansions.value(u"emial");
    ASSERT_FALSE(expansions.isEmpty());
    QStringList group{QStringLiteral("\"emial\"*")};
    for (const QString& synonym : expansions)
        group << u'"' + synonym + QStringLiteral("\"*");
    EXPECT_EQ(ftsExpr(QStringLiteral("emial zork -spam"), {.expand = true}),
              QStringLiteral("((") + group.join(QStringLiteral(" OR ")) +
                  QStringLiteral(") AND \"zork\"*) NOT \"spam\""));
    // OR ignores synonyms.
    EXPECT_EQ(ftsExpr(QStringLiteral("emial zork -spam"), {.expand = true, .any = true}),
              QStringLiteral("(\"emial\"* OR \"zork\"*) NOT \"spam\""));
    EXPECT_EQ(ftsExpr(QStringLiteral("\"a b\" c"), {.any = true}), QStringLiteral("\"a b\" OR \"c\"*"));
}

TEST(FtsExpression, LiteralsDoubleInnerQuotes) {
    EXPECT_EQ(detail::ftsString(u"say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\""));
    EXPECT_EQ(detail::applyNeg(QStringLiteral("x"), {}), QStringLiteral("x"));
    EXPECT_EQ(detail::applyNeg(QStringLiteral("\"a\"*"), {QStringLiteral("b"), QStringLiteral("c")}),
              QStringLiteral("(\"a\"*) NOT \"b\" NOT \"c\""));
}

using FtsExpressionIndex = test::SearchTest;

// A copied text can hold a NUL, and so can a search for it. FTS5 ends a string literal at a NUL and refuses the
// rest of the expression, so every expression built from such a text must still be one the index takes, and
// find the item whose words it names.
TEST_F(FtsExpressionIndex, TextsWithNulMakeExpressionsTheIndexTakes) {
    const QString withNul = QStringLiteral("quarterly") + QChar(0) + QStringLiteral("report");
    add(test::item(QStringLiteral("a"), QStringLiteral("quarterly report, final")));
    const auto matches = [&](const char* table, const QString& expression) {
        SCOPED_TRACE(expression.toStdString());
        auto statement = db.connection().prepare(
            QStringLiteral("SELECT count(*) FROM %1 WHERE %1 MATCH ?").arg(QLatin1String(table)));
        qint64 count = -1;
        EXPECT_NO_THROW(count = statement.bind(1, expression).step() ? statement.int64(0) : 0);
        return count;
    };
    const QString query = withNul + QStringLiteral(" -\"draft") + QChar(0) + QStringLiteral("copy\"");
    const std::optional<QString> first = ftsExpr(query);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(matches("tesras_fts", *first), 1);
    for (const QString& retry : detail::retryLadder(query, *first))
        EXPECT_GE(matches("tesras_fts", retry), 0);
    EXPECT_EQ(matches("tesras_fts", detail::prefixTermsExpr({withNul}, false)), 1);
    EXPECT_EQ(matches("tesras_fts", detail::concatenatedExpr({withNul}, {withNul + QStringLiteral("x")})), 1);
    EXPECT_EQ(matches("tesras_tri", detail::trigramExpr(withNul).value_or(QString())), 1);
}

TEST(FtsExpression, RetryLadder) {
    const auto ladder = [](const char* text) {
        const QString query = QString::fromUtf8(text);
        return detail::retryLadder(query, ftsExpr(query).value());
    };
    EXPECT_EQ(ladder("pass word -old"), (QStringList{QStringLiteral("(\"password\"*) NOT \"old\""),
                                                     QStringLiteral("(\"pass\"* OR \"word\"*) NOT \"old\"")}));
    // Five words: no run-together retry.
    EXPECT_EQ(ladder("one two three four five"),
              QStringList{QStringLiteral("\"one\"* OR \"two\"* OR \"three\"* OR \"four\"* OR \"five\"*")});
    EXPECT_TRUE(ladder("the of").isEmpty());
    EXPECT_TRUE(ladder("zork").isEmpty());
    EXPECT_EQ(ladder("emial").size(), 1);
}

TEST(FtsExpression, TrigramExpressions) {
    EXPECT_EQ(detail::trigramExpr(QStringLiteral("abcd")), QStringLiteral("(\"abcd\" OR \"abc\" OR \"bcd\")"));
    EXPECT_EQ(detail::trigramExpr(QStringLiteral("abc")), QStringLiteral("\"abc\""));
    // Quoted words must be held as written: they are no trigram words. A stray quote is only removed.
    EXPECT_EQ(detail::trigramExpr(QStringLiteral("ab x \"abc\" Crème")),
              QStringLiteral("(\"creme\" OR \"cre\" OR \"rem\" OR \"eme\")"));
    EXPECT_EQ(detail::trigramExpr(QStringLiteral("\"zebra crossings\"")), std::nullopt);
    EXPECT_EQ(detail::trigramExpr(QStringLiteral("\"zebra crossings\" gate -\"old gate\" \"abc")),
              QStringLiteral("(\"gate\" OR \"gat\" OR \"ate\") OR \"abc\""));
    // What every item the trigram leg lists must hold: the phrases, exact, excluded ones aside.
    EXPECT_EQ(detail::phrasesExpr(QStringLiteral("\"Zebra  crossings\" gate \"north (gate)\" -\"old gate\"")),
              QStringLiteral("\"zebra crossings\" AND \"north gate\""));
    EXPECT_EQ(detail::phrasesExpr(QStringLiteral("zebra crossings -\"old gate\"")), std::nullopt);
    // Repeated windows appear once.
    EXPECT_EQ(detail::trigramExpr(QStringLiteral("aaaa")), QStringLiteral("(\"aaaa\" OR \"aaa\")"));
    EXPECT_FALSE(detail::trigramExpr(QStringLiteral("ab cd \"\"")).has_value());
}

} // namespace
} // namespace tesra::search
