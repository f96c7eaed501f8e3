// The detectors run a few patterns in a form that cannot go quadratic on large pastes. These tests hold the
// rewritten forms to the straightforward ones on many random texts built from the pieces that matter.
#include "data/tagging/detector_patterns.h"
#include "data/tagging/html_element_scan.h"
#include "data/tagging/linear_scans.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <random>

namespace tesra::tagging {
namespace {

using Flag = EcmaRegex::Flag;

// The count is drawn once, from 0 to maxPieces, so an empty text is one of the cases. Pieces are
// picked with replacement, which lets one piece repeat or stand next to itself. The list must not
// be empty: the upper bound would be -1, below the lower one.
QString randomText(std::mt19937& rng, const QStringList& pieces, int maxPieces) {
    std::uniform_int_distribution<int> count(0, maxPieces);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    QString text;
    for (int n = count(rng); n > 0; --n)
        text += pieces[pick(rng)];
    return text;
}

// Draws 4000 texts and asks both matchers about each one. It learns only whether a text matches,
// not where, so a rewrite that finds a different span passes here. The two tests on spans further
// down have their own loops for that reason.
void expectSameAnswers(const std::function<bool(QStringView)>& reference,
                       const std::function<bool(QStringView)>& actual, const QStringList& pieces, int maxPieces = 10) {
    // A fixed seed draws the same texts on every run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 rng(20240315);
    int matched = 0;
    for (int i = 0; i < 4000; ++i) {
        const QString text = randomText(rng, pieces, maxPieces);
        const bool want = reference(text);
        matched += want ? 1 : 0;
        // The fatal assertion leaves this function at the first text the two disagree on, so the
        // counts below are not checked then. Line feeds are printed as \n to keep the failing text
        // on one line.
        ASSERT_EQ(actual(text), want)
            << QString(text).replace(QStringLiteral("\n"), QStringLiteral("\\n")).toStdString();
    }
    // Both answers must really occur, or the comparison proves nothing.
    EXPECT_GT(matched, 40);
    // Together with the lower bound this asks for 41 to 3899 matches among the 4000 texts, so at
    // least 101 texts must fail to match. A new row whose pieces match too seldom or too often
    // fails here even when both forms agree.
    EXPECT_LT(matched, 3900);
}

using Answer = std::function<bool(QStringView)>;

// Keeps the function and calls it for each text, so building the table of rows does not itself
// fetch any pattern.
Answer tested(const EcmaRegex& (*pattern)()) {
    return [pattern](QStringView text) { return pattern().test(text); };
}

// One row of the comparison: the plain pattern that defines the right answer, and the form held to
// it. The flags apply to the plain pattern alone, since the rewritten form brings its own.
struct Rewrite {
    // Becomes the last part of the test's name, so it must be unique among the rows and made of
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const char16_t* original;
    EcmaRegex::Flags flags;
    Answer rewritten;
    // Fragments added to kSpaces. They should come close to a match as well as complete one: for
    // legacyOpenAiKey, "sk-abcdefghijabcdefghij", "T3BlbkFJabcdefghij" and "abcdefghij" in that
    // order give exactly the 20 characters needed on each side of the marker, and without the last
    // piece the text falls ten short.
    QStringList pieces;
    int maxPieces = 10;
};

// Shared by all rows, because \s, ^ and $ are where a rewrite most easily drifts. Line feed,
// carriage return and U+2028 end a line for a multiline ^ or $, while the no-break space is
// matched by \s but ends no line. The "x" is the one piece that is not white space, and it breaks
// up runs of the others.
const QStringList kSpaces = {u"\n"_qs, u" "_qs, u"\t"_qs, u"\r"_qs, u"\u2028"_qs, u"\u00a0"_qs, u"x"_qs};

class RewrittenPattern : public testing::TestWithParam<Rewrite> {};

// Compiles the plain pattern once for the row and uses it for all 4000 texts. The lambda may
// capture it by reference because expectSameAnswers calls it only before returning.
TEST_P(RewrittenPattern, MatchesTheSameTexts) {
    const Rewrite& r = GetParam();
    const EcmaRegex original(r.original, r.flags);
    expectSameAnswers([&](QStringView t) { return original.test(t); }, r.rewritten, kSpaces + r.pieces, r.maxPieces);
}

INSTANTIATE_TEST_SUITE_P(
    All, RewrittenPattern,
    testing::Values(
        Rewrite{
            "codeHint",
            uR"((^|\n)\s*(import |from |def |class |function |public |private |const |let |var |#include|package |func |fn |return |</?[a-z][\w-]*>)|=>|;\s*$)",
            Flag::MultiLine,
            tested(patterns::codeHint),
            {u"import "_qs, u"<a>"_qs, u";"_qs, u"=>"_qs, u"fn "_qs}},
        Rewrite{"todo",
                uR"((^|\n)\s*[-*]\s\[[ xX]\]\s)",
                Flag::MultiLine,
                tested(patterns::todo),
                {u"- [ ] "_qs, u"* [x]"_qs, u"-"_qs, u"[X]"_qs}},
        Rewrite{
            "stack",
            uR"(^\s*(Traceback \(most recent call last\)|at [\w.$]+\([\w.]+:\d+\)|File ".+", line \d+|[\w.]+(Error|Exception):))",
            Flag::MultiLine,
            tested(patterns::stack),
            {u"at a.b(c.java:1)"_qs, u"KeyError:"_qs, u"File \"a\", line 3"_qs, u"Error"_qs}},
        Rewrite{
            "command",
            uR"((^|\n)\s*(\$\s+([^\d\s]|\d\w*\s+\S)|sudo\s+\S|(git|npm|pnpm|yarn|docker|kubectl|brew|apt|pip|curl|ssh|cargo)\s+\w))",
            Flag::MultiLine,
            tested(patterns::command),
            {u"$"_qs, u"sudo"_qs, u"git"_qs, u"ls"_qs, u"1"_qs}},
        Rewrite{
            "graph",
            uR"((^|\n)\s*(graph\s+(TB|TD|BT|RL|LR)\b|flowchart\s+(TB|TD|BT|RL|LR)\b|sequenceDiagram\b|classDiagram\b|stateDiagram(-v2)?\b|erDiagram\b|gantt\b|journey\b|(strict\s+)?(di)?graph\s+[\w"]*\s*\{))",
            Flag::MultiLine,
            tested(patterns::graph),
            {u"graph"_qs, u"digraph"_qs, u"{"_qs, u"TD"_qs, u"g"_qs, u"gantt"_qs, u"\""_qs}},
        Rewrite{"graphql",
                uR"((^|\n)\s*(query|mutation|subscription)\s+(\w+\s*)?[({])",
                Flag::MultiLine,
                tested(patterns::graphql),
                {u"query"_qs, u"Q"_qs, u"{"_qs, u"("_qs}},
        Rewrite{"receipt",
                uR"((total|subtotal|amount due|grand total)\s*:?\s*[\$€£]\s?\d[\d,]*\.\d{2})",
                Flag::IgnoreCase,
                tested(patterns::receipt),
                {u"Total"_qs, u":"_qs, u"$"_qs, u"12.50"_qs, u"3,0"_qs, u"total $1.99"_qs, u"Total:"_qs, u"$4.20"_qs}},
        Rewrite{"mdTable",
                uR"((^|\n)[ \t]*\|?[ \t]*:?-{3,}:?[ \t]*\|[ \t]*:?-{3,}:?)",
                Flag::None,
                tested(patterns::mdTable),
                {u"|"_qs, u"---"_qs, u":"_qs, u"-"_qs, u"---|"_qs, u"|---"_qs, u":---:"_qs}},
        Rewrite{
            "orcid",
            uR"(\borcid(?:\.org/|[:\s]+)\s*\d{4}-\d{4}-\d{4}-\d{3}[\dX]\b)",
            Flag::IgnoreCase,
            tested(patterns::orcid),
            {u"ORCID"_qs, u".org/"_qs, u":"_qs, u"0000-0002-1825-0097"_qs, u"orcid: "_qs, u"0000-0002-1825-009X"_qs}},
        Rewrite{"markdown",
                uR"((^|\n)#{1,6}\s|```|\[[^\]]+\]\([^)]+\))",
                Flag::MultiLine,
                [](QStringView t) { return patterns::mdHeadingOrFence().test(t) || hasMarkdownLink(t); },
                {u"["_qs, u"]"_qs, u"("_qs, u")"_qs, u"]("_qs, u"a"_qs, u"#"_qs, u"`"_qs, u"```"_qs, u"[]"_qs}},
        Rewrite{"jwtInProse",
                uR"(\beyJ[\w-]{10,}\.[\w-]{10,}\.[\w-]{5,})",
                Flag::None,
                hasJwtInProse,
                {u"eyJabcdefghij.abcdefghij."_qs, u"eyJ"_qs, u"-"_qs, u"_"_qs, u"."_qs, u"abcde"_qs, u"aeyJ"_qs},
                16},
        Rewrite{"legacyOpenAiKey",
                uR"(\bsk-[A-Za-z0-9_-]{20,}T3BlbkFJ[A-Za-z0-9_-]{20,})",
                Flag::None,
                hasLegacyOpenAiKey,
                {u"sk-abcdefghijabcdefghij"_qs, u"T3BlbkFJabcdefghij"_qs, u"abcdefghij"_qs, u"-"_qs, u"_"_qs,
                 u"ask-"_qs, u"sk-"_qs, u"."_qs},
                16},
        Rewrite{
            "relPathInProse",
            uR"((?<![\w/])[\w.-]+(?:/[\w.-]+)+\.[A-Za-z0-9]{1,8}(?![\w]))",
            Flag::None,
            hasRelativePath,
            {u"/"_qs, u"."_qs, u"-"_qs, u"a"_qs, u"_"_qs, u"txt"_qs, u".md"_qs, u"abcdefghi"_qs, u"//"_qs, u"a/b"_qs},
            16},
        Rewrite{
            "sql",
            uR"re(\b(insert\s+into|delete\s+from|create\s+(table|index|database)|alter\s+table|drop\s+(table|index|database))\b|\bselect\s+\*\s+from\b|^\s*select\b[\s\S]{1,400}?\bfrom\s+[\w."`(]|\bselect\b[\s\S]{1,160}?\bfrom\s+[\w."`]+[\s\S]{0,160}?(\bwhere\b|\bjoin\b|\border\s+by\b|\bgroup\s+by\b|\blimit\b|;)|\bupdate\s+[\w."`]+\s+set\s+[\w"`]+\s*=)re",
            Flag::IgnoreCase,
            tested(patterns::sql),
            {u"select "_qs, u" from "_qs, u"a"_qs, u"."_qs, u"`"_qs, u"\""_qs, u"where"_qs, u";"_qs, u"LIMIT"_qs,
             u"order by"_qs, u"x"_qs, u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"_qs},
            16},
        Rewrite{
            "currency",
            uR"([$€£¥₹₩₽฿₺₪₴₦₨﷼]\s?\d[\d,]*(\.\d+)?|\bR\$\s?\d[\d,]*(\.\d+)?|\b\d[\d,]*(\.\d+)?\s?(USD|EUR|GBP|JPY|CAD|AUD|CHF|CNY|INR|KRW|BRL|RUB|MXN|SEK|NOK|DKK|PLN|ZAR|SGD|HKD|NZD|TRY|dollars?|euros?|pounds?|kr|Rs)\b|\b\d[\d,]*(\.\d+)?\s?zł|\b(USD|EUR|GBP|JPY|CAD|AUD|CHF|CNY|INR|KRW|BRL|RUB|MXN)\s?\d[\d,]*(\.\d+)?)",
            Flag::None,
            tested(patterns::currency),
            {u"1"_qs, u","_qs, u"."_qs, u"5"_qs, u"a"_qs, u"_"_qs, u"USD"_qs, u"zł"_qs, u"dollars"_qs, u"kr"_qs,
             u"€"_qs}},
        Rewrite{"emailInProse",
                uR"([\w.+-]+@[\w-]+\.[\w.-]+)",
                Flag::None,
                tested(patterns::emailInProse),
                {u"a"_qs, u"."_qs, u"+"_qs, u"-"_qs, u"@"_qs, u"_"_qs, u"!"_qs, u"b.c"_qs}}),
    [](const testing::TestParamInfo<Rewrite>& info) { return std::string(info.param.name); });

// Compares the whole list of spans, so start, end, order and number of matches must agree. In
// "a.co.uk" the repeated label takes "a.co." and the match runs to the end, rather than stopping
// at "a.co".
TEST(BareDomainMatches, AreTheMatchesOfAGlobalSearch) {
    const EcmaRegex bareDomain(uR"(\b(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+)"
                               uR"((?:com|org|net|io|co|dev|app|ai|edu|gov|info|xyz|uk|ca|de|fr|jp|au|nl|eu)\b)",
                               Flag::IgnoreCase);
    // Chosen for the edges of a label and of the ending. One run of 40 "b" fits the 63 characters
    // a label may have, but two together make 80 and do not. "co" followed by "m" turns one listed
    // ending into another, and "é" is no word character in ECMAScript, so a domain can begin right
    // after it.
    const QStringList pieces = {u"a"_qs,  u"."_qs, u"-"_qs, u"COM"_qs,         u"co"_qs,
                                u"uk"_qs, u"x"_qs, u" "_qs, u"_"_qs,           u"info"_qs,
                                u"m"_qs,  u"1"_qs, u"é"_qs, QString(40, u'b'), u"example"_qs};
    std::mt19937 rng(7);
    int withMatches = 0;
    for (int i = 0; i < 4000; ++i) {
        const QString text = randomText(rng, pieces, 12);
        QList<TextSpan> want;
        for (const RegexMatch& m : bareDomain.matchAll(text))
            want.append({m.start, m.end});
        withMatches += want.isEmpty() ? 0 : 1;
        ASSERT_EQ(bareDomainMatches(text), want) << text.toStdString();
    }
    // Two empty lists are equal as well, so enough texts must really contain a domain.
    EXPECT_GT(withMatches, 40);
}

// The port decides whether there is a match, but the expected span covers the host alone. For
// "a.b:80" the match starts at 0 and the first group is three long, giving the span 0 to 3.
TEST(HostPortHosts, AreTheHostsOfAGlobalSearch) {
    const EcmaRegex hostPort(uR"(\b(localhost|(?:\d{1,3}\.){3}\d{1,3}|[a-z0-9-]+(?:\.[a-z0-9-]+)+):)"
                             uR"((?:6553[0-5]|655[0-2]\d|65[0-4]\d\d|6[0-4]\d{3}|[1-9]\d{0,3})\b)",
                             Flag::IgnoreCase);
    // "65535" and "65536" differ only in the last digit, yet the first is accepted as a port and
    // the second is not: its first four digits would fit, but the word boundary after them fails.
    const QStringList pieces = {u"a"_qs,     u"."_qs,         u"-"_qs,      u":"_qs,          u"8080"_qs,
                                u"65535"_qs, u"65536"_qs,     u"0"_qs,      u"7"_qs,          u" "_qs,
                                u"_"_qs,     u"LocalHost"_qs, u"é"_qs,      u"10.0.0.1"_qs,   u"x.y"_qs,
                                u".."_qs,    u"b"_qs,         u"a.b:80"_qs, u"localhost:9"_qs};
    std::mt19937 rng(11);
    int withMatches = 0;
    for (int i = 0; i < 4000; ++i) {
        const QString text = randomText(rng, pieces, 12);
        QList<TextSpan> want;
        // The word boundary before the group has no width, so the host starts where the match does
        // and its length gives the end.
        for (const RegexMatch& m : hostPort.matchAll(text))
            want.append({m.start, m.start + m.captured(1).size()});
        withMatches += want.isEmpty() ? 0 : 1;
        ASSERT_EQ(hostPortHosts(text), want) << text.toStdString();
    }
    EXPECT_GT(withMatches, 40);
}

// With case ignored, the back reference also matches the name in another case, so "<A x>" is
// closed by "</a>". The pieces mix cases for this, and the no-break space is there because it may
// follow a tag name as any other white space does.
TEST(HtmlElementScan, AgreesWithTheBackReferencePattern) {
    const EcmaRegex html(uR"(<!DOCTYPE html|<([a-z][\w-]*)(\s[^>]*)?>[\s\S]*?</\1>)", Flag::IgnoreCase);
    expectSameAnswers([&](QStringView t) { return html.test(t); }, hasHtmlElement,
                      {u"<"_qs, u">"_qs, u"/"_qs, u"a"_qs, u"B"_qs, u"b-1"_qs, u" "_qs, u"\n"_qs, u"x"_qs, u"</a>"_qs,
                       u"<a>"_qs, u"<A x>"_qs, u"</A>"_qs, u"<!doctype HTML"_qs, u"!"_qs, u"\u00a0"_qs});
}

// Fixed cases that show the rule at a glance, including answers that follow the pattern rather
// than HTML itself.
TEST(HtmlElementScan, Examples) {
    struct Case {
        QString text;
        bool want;
    };
    // A name must be followed by white space or ">", which rules out "<br/>", and the closing name
    // must be the whole name, which rules out "<a></ab>". In the quoted "1>2" the tag ends at the
    // first ">", but the later "</a>" still completes the match. The vector line counts as an
    // element because only the shape is looked at.
    for (const Case& c :
         {Case{u"<p>hi</p>"_qs, true}, Case{u"<DIV class=\"x\">a</div>"_qs, true}, Case{u"<br/>"_qs, false},
          Case{u"<a></ab>"_qs, false}, Case{u"<ab></a>"_qs, false}, Case{u"</a><a>"_qs, false},
          Case{u"<a x=\"1>2\">y</a>"_qs, true}, Case{u"std::vector<int> v; // </int> closes nothing else"_qs, true},
          Case{u"<a\n  href=x>link</a>"_qs, true}, Case{u"<a href=x"_qs, false}, Case{u"<!DOCTYPE html>"_qs, true}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(hasHtmlElement(c.text), c.want);
    }
}

} // namespace
} // namespace tesra::tagging
