/*
 * Holds the regex class to what JavaScript's RegExp and String methods do, from matching, groups
 * and offsets to replacing and splitting, and then tries threads, moves and patterns that run
 * away. Most tests walk a table of rows and label each with its pattern and subject, so that a
 * failure names its row. Positions count UTF-16 units, so an emoji takes two. One compiled pattern
 * serves many calls and threads, while the state of a match is kept per thread; the nested and the
 * threaded tests lean on that split.
 */
#include "util/regex/ecma_regex.h"

#include <gtest/gtest.h>

#include <string_view>
#include <thread>

using namespace std::literals;
using tesra::EcmaRegex;
using tesra::RegexError;
using tesra::RegexMatch;

namespace {

// Passes the length along, so that a text holding a NUL, as in the \0 row, is not cut short.
QString q(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

std::string describe(std::u16string_view pattern, std::string_view flags, std::u16string_view subject) {
    return "/" + q(pattern).toStdString() + "/" + std::string(flags) + " on \"" + q(subject).toStdString() + "\"";
}

// The expected results below are what RegExp.prototype.exec gives in JavaScript (no "u" flag).
struct MatchCase {
    std::u16string_view pattern;
    std::string_view flags;
    std::u16string_view subject;
    qsizetype index; // -1: no match
    // Left out in rows that expect no match. With an index of zero or more, an empty text means an
    // empty match, as for "$" at 2 in "a\n".
    std::u16string_view text = u"";
};

constexpr qsizetype kNone = -1;

// A row passes when the first match starts at the index and covers exactly the text. A number
// after a backslash is a back-reference only if the pattern has that many groups: "(a)\2" has one,
// so \2 is the octal escape for U+0002, and \10 in the later row is U+0008. 8 is no octal digit,
// so \8 is a plain 8. "[]" is a complete class that matches nothing, which is why "[]a]" cannot
// match "]a".
const MatchCase kMatchCases[] = {
    // \d \w \b are ASCII only.
    {u"\\w+", "", u"café", 0, u"caf"},
    {u"\\d+", "", u"\u066312", 1, u"12"},
    {u"a\\b", "", u"aé", 0, u"a"},
    {u"\\W", "", u"_é", 1, u"é"},
    // \s is the ECMAScript white-space and line-terminator set, in and out of classes.
    {u"\\s+", "", u"a\u00A0\u2003\uFEFF\u3000b", 1, u"\u00A0\u2003\uFEFF\u3000"},
    {u"\\s", "", u"\u200B\u180E\u0085x", kNone},
    {u"\\S+", "", u" \u2028ab\u2029", 2, u"ab"},
    {u"[\\S]+", "", u"\tab\u3000", 1, u"ab"},
    {u"[^\\S\\n]+", "", u"a \t\u2009\nb", 1, u" \t\u2009"},
    {u"[^\\s]+", "i", u"  Ünï ", 2, u"Ünï"},
    {u"[\\s\\S]+", "", u"a\n\u2028b", 0, u"a\n\u2028b"},
    // '.' stops at \n \r U+2028 U+2029 only, unless dotAll.
    {u"a.c", "", u"a\nc a\rc a\u2028c a\u2029c", kNone},
    {u"a.c", "", u"a\u0085c", 0, u"a\u0085c"},
    {u"a.c", "s", u"a\u2028c", 0, u"a\u2028c"},
    {u"^.$", "", u"😀", kNone},
    {u"^..$", "", u"😀", 0, u"😀"},
    // '$' is the very end unless multi-line; multi-line anchors see only ECMAScript line terminators.
    {u"a$", "", u"a\n", kNone},
    {u"$", "", u"a\n", 2, u""},
    {u"a$", "m", u"a\nb", 0, u"a"},
    {u"a$", "m", u"a\u2029b", 0, u"a"},
    {u"^b", "", u"a\nb", kNone},
    {u"^b", "m", u"a\u2028b", 2, u"b"},
    {u"^b", "m", u"a\rb", 2, u"b"},
    {u"^b", "m", u"a\u0085b", kNone},
    {u"a$", "m", u"a\u0085", kNone},
    // Escapes.
    {u"\\u0041\\x42", "", u"xAB", 1, u"AB"},
    {u"\\u00e9", "", u"é", 0, u"é"},
    {u"\\u{2}", "", u"uu", 0, u"uu"},
    {u"\\x4", "", u"x4", 0, u"x4"},
    {u"\\cJ", "", u"a\n", 1, u"\n"},
    {u"\\c1", "", u"\\c1", 0, u"\\c1"},
    {u"[\\c1]", "", u"\u0011", 0, u"\u0011"},
    {u"\\0", "", u"a\0"sv, 1, u"\0"sv},
    {u"\\101", "", u"A", 0, u"A"},
    {u"\\8", "", u"8", 0, u"8"},
    {u"(a)\\2", "", u"a\u0002", 0, u"a\u0002"},
    {u"\\a\\/\\-\\e", "", u"a/-e", 0, u"a/-e"},
    {u"[\\b]", "", u"b\u0008", 1, u"\u0008"},
    {u"\\p{L}", "", u"p{L}", 0, u"p{L}"},
    {u"\\k", "", u"k", 0, u"k"},
    {u"a\\c", "", u"a\\c", 0, u"a\\c"},
    {u"(a)\\10\\01", "", u"a\u0008\u0001", 0, u"a\u0008\u0001"},
    {u"[\\1\\8\\B\\c_]+", "", u"x8\u0001B\u001F", 1, u"8\u0001B\u001F"},
    {u"[\\u0041-\\u0043]+", "", u"ABCD", 0, u"ABC"},
    // Empty classes, ranges, and a class escape next to a dash.
    {u"[]", "", u"abc", kNone},
    {u"a[]*b", "", u"ab", 0, u"ab"},
    {u"[^]", "", u"\n", 0, u"\n"},
    {u"[\\d-z]+", "", u"b1-z", 1, u"1-z"},
    {u"[a-]+", "", u"x-a-", 1, u"-a-"},
    {u"[\\s-a]+", "", u"x -a", 1, u" -a"},
    {u"[]a]", "", u"]a", kNone},
    // Back-references, unset ones matching empty.
    {u"(a)|\\1b", "", u"b", 0, u"b"},
    {u"\\1(a)", "", u"a", 0, u"a"},
    {u"(\\w)\\1", "", u"abccd", 2, u"cc"},
    {u"(a)\\1", "i", u"aA", 0, u"aA"},
    {u"\\k<q>(?<q>x)", "", u"x", 0, u"x"},
    {u"(?<q>['\"]).*?\\k<q>", "", u"say 'hi' \"x\"", 4, u"'hi'"},
    // Lookaround.
    {u"(?<=\\$)\\d+", "", u"cost $42", 6, u"42"},
    {u"(?<!\\$)\\b\\d+", "", u"$4 5", 3, u"5"},
    {u"\\d+(?=%)", "", u"10 20%", 3, u"20"},
    {u"\\d+(?!%|\\d)", "", u"20% 30", 4, u"30"},
    {u"(?<=ab|c)d", "", u"cd", 1, u"d"},
    {u"(?=a)*b", "", u"b", 0, u"b"},
    // Lazy and bounded quantifiers; '{' is a literal when it does not make a quantifier.
    {u"a+?", "", u"aaa", 0, u"a"},
    {u"<.*?>", "", u"<a><b>", 0, u"<a>"},
    {u"x{2}", "", u"xxx", 0, u"xx"},
    {u"x{2,}?", "", u"xxxx", 0, u"xx"},
    {u"a{", "", u"a{", 0, u"a{"},
    {u"a{1,2", "", u"a{1,2", 0, u"a{1,2"},
    {u"a{,3}", "", u"a{,3}", 0, u"a{,3}"},
    {u"{}]", "", u"{}]", 0, u"{}]"},
    // Case-insensitive: toUpperCase over the BMP, never mapping non-ASCII onto ASCII.
    {u"é", "i", u"É", 0, u"É"},
    {u"CAFÉ", "i", u"café", 0, u"café"},
    {u"ÿ", "i", u"Ÿ", 0, u"Ÿ"},
    {u"µ", "i", u"\u039C", 0, u"\u039C"},
    {u"[à-þ]+", "i", u"ÀÉÎ", 0, u"ÀÉÎ"},
    {u"[^é]", "i", u"É", kNone},
    {u"ſ", "i", u"sS", kNone},
    {u"k", "i", u"\u212A", kNone},
    {u"[a-z]", "i", u"\u212A\u017F", kNone},
    {u"\\w", "i", u"\u017F", kNone},
    {u"ß", "i", u"SS", kNone},
    {u"σ", "i", u"Σς", 0, u"Σ"},
    {u"ς", "i", u"Σ", 0, u"Σ"},
    // Catastrophic backtracking gives up as no match.
    {u"(a+)+$", "", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", kNone},
    {u"(x+x+)+y", "", u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", kNone},
};

} // namespace

TEST(EcmaRegex, MatchesAsJavaScriptDoes) {
    for (const MatchCase& c : kMatchCases) {
        SCOPED_TRACE(describe(c.pattern, c.flags, c.subject));
        const EcmaRegex re(q(c.pattern), QString::fromLatin1(c.flags));
        const auto match = re.match(q(c.subject));
        if (c.index == kNone) {
            // The streamed text is evaluated only when the check fails, which is when there is a
            // match to read.
            EXPECT_FALSE(match.has_value()) << "matched \"" << match->text().toStdString() << "\"";
            EXPECT_FALSE(re.test(q(c.subject)));
            continue;
        }
        // Ends the whole test, not just this row, because the lines below read the match.
        ASSERT_TRUE(match.has_value());
        EXPECT_TRUE(re.test(q(c.subject)));
        EXPECT_EQ(match->start, c.index);
        // The end is exclusive: "42" found at 6 ends at 8.
        EXPECT_EQ(match->end, c.index + qsizetype(c.text.size()));
        EXPECT_EQ(match->text(), q(c.text));
    }
}

TEST(EcmaRegex, ReportsGroupsAsJavaScriptDoes) {
    const EcmaRegex alternatives(u"(a)|(b)");
    // Only the second alternative takes part, so group 1 is unset with start -1, while the whole
    // match and group 2 are both "b" at 1.
    const auto m = alternatives.match(u"xb");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->groups, (QList<std::optional<QString>>{u"b"_qs, std::nullopt, u"b"_qs}));
    EXPECT_EQ(m->groupStarts, (QList<qsizetype>{1, -1, 1}));
    // An unset group and a number past the last group both read as an empty string here; only the
    // groups list tells unset from empty.
    EXPECT_EQ(m->captured(1), QString());
    EXPECT_EQ(m->captured(7), QString());

    // An optional iteration that would match nothing does not happen, so its group stays undefined.
    struct Case {
        std::u16string_view pattern;
        std::u16string_view subject;
        QList<std::optional<QString>> groups;
    };
    // In "(z?)?x" the group could only match nothing, so that iteration is dropped and the group
    // stays unset. In "(z?|y)*x" on "yx" the empty z? is turned down and y is tried instead, so
    // the group holds "y". In "(?<n>a?){0,3}b" the first round takes "a" and an empty second round
    // is dropped, so it does not overwrite the "a". A reference to an unset group matches empty,
    // however often it is repeated.
    const Case cases[] = {
        {u"(z?)?x", u"x", {u"x"_qs, std::nullopt}},      {u"(z?|y)*x", u"yx", {u"yx"_qs, u"y"_qs}},
        {u"(\\b)??x", u"x", {u"x"_qs, std::nullopt}},    {u"(?<n>a?){0,3}b", u"ab", {u"ab"_qs, u"a"_qs}},
        {u"(a)|\\1{2}x", u"x", {u"x"_qs, std::nullopt}}, {u"(q)?\\1+x", u"x", {u"x"_qs, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.pattern, "", c.subject));
        const auto match = EcmaRegex(q(c.pattern)).match(q(c.subject));
        ASSERT_TRUE(match);
        EXPECT_EQ(match->groups, c.groups);
    }

    const EcmaRegex date(u"(?<year>\\d{4})-(?<month>\\d\\d)(?:-(?<day>\\d\\d))?(?<$x_é>!)?");
    EXPECT_EQ(date.captureCount(), 4);
    // The day is missing, so its group stays unset while the later "!" group still matches.
    const auto d = date.match(u"on 2024-05!");
    ASSERT_TRUE(d);
    // Names line up with group numbers, and entry 0, the whole match, has an empty name.
    EXPECT_EQ(d->groupNames, (QList<QString>{u""_qs, u"year"_qs, u"month"_qs, u"day"_qs, u"$x_é"_qs}));
    EXPECT_EQ(d->named(u"year"), u"2024"_qs);
    // A group that took no part and a name that does not exist both give nullopt, so the caller
    // cannot tell them apart this way.
    EXPECT_EQ(d->named(u"day"), std::nullopt);
    EXPECT_EQ(d->named(u"$x_é"), u"!"_qs);
    EXPECT_EQ(d->named(u"nope"), std::nullopt);
}

TEST(EcmaRegex, SearchesFromAnOffsetSeeingTheTextBeforeIt) {
    const EcmaRegex x(u"X");
    // The result counts from the start of the text, not from the offset: searching from 2 finds
    // the second X at 3.
    EXPECT_EQ(x.match(u"aXbX", 2)->start, 3);
    // An offset past the end finds nothing, while one equal to the length still allows an empty
    // match, as the "$" line below shows.
    EXPECT_EQ(x.match(u"aXbX", 5), std::nullopt);
    // Cutting the text at the offset would break this line and the next two: the lookbehind would
    // lose its "a", and both \b and ^ would hold in front of "b".
    EXPECT_EQ(EcmaRegex(u"(?<=a)b").match(u"ab", 1)->start, 1);
    EXPECT_EQ(EcmaRegex(u"\\bb").match(u"ab", 1), std::nullopt);
    EXPECT_EQ(EcmaRegex(u"^b").match(u"ab", 1), std::nullopt);
    EXPECT_EQ(EcmaRegex(u"^b", u"m").match(u"a\nb", 1)->start, 2);
    EXPECT_EQ(EcmaRegex(u"$").match(u"ab", 2)->start, 2);
}

TEST(EcmaRegex, RejectsInvalidPatternsWithAReason) {
    // Not every row is an error in JavaScript: it accepts a{70000} and lookbehinds of unbounded
    // length such as (?<=a+)b, but this class refuses them. A bare \k is an error once the pattern
    // has a named group, whereas the match table takes it for a plain "k" in a pattern without
    // one. A lookbehind cannot be repeated, though a lookahead can.
    const std::u16string_view invalid[] = {
        u"a**",        u"*a",
        u"+",          u"a|?",
        u"{1}",        u"^*",
        u"\\b+",       u"(?<=a)*",
        u"(",          u"a)",
        u"[a",         u"[z-a]",
        u"a{2,1}",     u"\\",
        u"(?x)",       u"(?<1a>x)",
        u"(?<a>x",     u"\\k<b>(?<a>x)",
        u"(?<a>x)\\k", u"(?<a>x)(?<a>y)",
        u"a{70000}",   u"(?<=a+)b",
        u"(?<=\\d*)x",
    };
    for (std::u16string_view pattern : invalid) {
        SCOPED_TRACE(q(pattern).toStdString());
        try {
            EcmaRegex re(q(pattern));
            ADD_FAILURE() << "compiled";
        } catch (const RegexError& e) {
            // Only the fixed start of the message is checked, so the reason that follows may be
            // reworded freely.
            EXPECT_TRUE(std::string_view(e.what()).starts_with("Invalid regular expression: /" +
                                                               q(pattern).toStdString() + "/: "))
                << e.what();
        }
    }
    EXPECT_THROW(EcmaRegex(u"a", u"gx"), RegexError);
    // The letters g, u and y are accepted but do not show up in flags(); x, above, is not a known
    // letter and throws.
    EXPECT_EQ(EcmaRegex(u"a", u"gimsuy").flags(),
              EcmaRegex::Flag::IgnoreCase | EcmaRegex::Flag::MultiLine | EcmaRegex::Flag::DotAll);
}

TEST(EcmaRegex, MatchAllStepsOverEmptyMatches) {
    struct Case {
        std::u16string_view pattern;
        std::string_view flags;
        std::u16string_view subject;
        QList<qsizetype> starts;
        QStringList texts;
    };
    // After an empty match the search moves on by one unit, or it would find the same spot again:
    // "a*" on "baaa" gives an empty match at 0, "aaa" at 1 and an empty one at 4. The step may
    // land inside a surrogate pair, hence the match at 1 in the emoji. "^a" matches once on "aa",
    // because a later start is not the start of the text. With m, ^ holds after \r as well as
    // after \n, giving both 6 and 7.
    const Case cases[] = {
        {u"a*", "", u"baaa", {0, 1, 4}, {u""_qs, u"aaa"_qs, u""_qs}},
        {u"\\d", "", u"a1b22", {1, 3, 4}, {u"1"_qs, u"2"_qs, u"2"_qs}},
        {u"", "", u"ab", {0, 1, 2}, {u""_qs, u""_qs, u""_qs}},
        {u"^a", "", u"aa", {0}, {u"a"_qs}},
        {u"^", "m", u"a\nb\u2028c\r\n", {0, 2, 4, 6, 7}, {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}},
        {u"(?:)", "", u"😀", {0, 1, 2}, {u""_qs, u""_qs, u""_qs}},
        {u"x", "", u"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.pattern, c.flags, c.subject));
        QList<qsizetype> starts;
        QStringList texts;
        for (const RegexMatch& m : EcmaRegex(q(c.pattern), QString::fromLatin1(c.flags)).matchAll(q(c.subject))) {
            starts.append(m.start);
            texts.append(m.text());
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(EcmaRegex, ReplaceAllExpandsDollarPatterns) {
    struct Case {
        std::u16string_view pattern;
        std::u16string_view subject;
        // $<w> is special only when the pattern has named groups; without any it stays as written.
        // With them, an unknown name gives nothing, and a name without its closing ">" stays as
        // written.
        std::u16string_view replacement;
        std::u16string_view want;
    };
    // A two-digit number is used when that group exists; otherwise the first digit is the group
    // and the second is plain text. With one group $10 gives "a0", and with eleven $11 is the last
    // group while $12 gives "a2". $0, $00 and groups the pattern lacks stay as written, but a
    // group that exists and is unset, like $2 in "(a)(b)?", gives nothing.
    const Case cases[] = {
        {u"(\\w+) (\\w+)", u"john smith", u"$2, $1", u"smith, john"},
        {u"a", u"aXa", u"$$", u"$X$"},
        {u"x", u"axb", u"[$`|$&|$']", u"a[a|x|b]b"},
        {u"(a)", u"a", u"$01|$10|$00|$0|$2|$x|$", u"a|a0|$00|$0|$2|$x|$"},
        {u"(a)(b)?", u"a", u"[$2]", u"[]"},
        {u"(?<w>o)", u"foo", u"[$<w>]", u"f[o][o]"},
        {u"(?<w>o)", u"fo", u"[$<nope>|$<w]", u"f[|$<w]"},
        {u"(o)", u"fo", u"$<w>", u"f$<w>"},
        {u"x*", u"abc", u"-", u"-a-b-c-"},
        {u"(((((((((((a)))))))))))", u"a", u"$11|$12", u"a|a2"},
        {u"é", u"É", u"e", u"É"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.pattern, "", c.subject) + " with " + q(c.replacement).toStdString());
        EXPECT_EQ(EcmaRegex(q(c.pattern)).replaceAll(q(c.subject), q(c.replacement)), q(c.want));
    }
    // The last row of the table leaves É alone, as it has no i flag; with the flag both are
    // replaced.
    EXPECT_EQ(EcmaRegex(u"é", u"i").replaceAll(u"ÉtÉ", u"e"), u"ete"_qs);
}

TEST(EcmaRegex, ReplaceAllCallsTheReplacerPerMatch) {
    const EcmaRegex digits(u"(\\d)(\\d)?");
    QList<qsizetype> seen;
    const QString out = digits.replaceAll(u"a1b22", [&](const RegexMatch& m) {
        seen.append(m.start);
        // For "1" the second group is unset, so the match gets wrapped as "<1>". For "22" it is
        // set, and swapping the two equal digits gives "22" again.
        return m.groups[2] ? m.captured(2) + m.captured(1) : u"<"_qs + m.text() + u">"_qs;
    });
    EXPECT_EQ(out, u"a<1>b22"_qs);
    EXPECT_EQ(seen, (QList<qsizetype>{1, 3}));
    // An empty pattern calls the replacer at 0, 1 and 2, so the text gains a dot at each end as
    // well as in the middle.
    EXPECT_EQ(EcmaRegex(u"(?:)").replaceAll(u"ab", [](const RegexMatch&) { return u"."_qs; }), u".a.b."_qs);
}

TEST(EcmaRegex, ReplacerMayRunOtherPatternsOnTheSameThread) {
    // The inner pattern has more groups than the outer one, so the per-thread match state is regrown mid-loop.
    const EcmaRegex tag(u"<(\\w+)>");
    const EcmaRegex letters(u"(a)|(b)|(c)|(d)|(e)|([^a-e])");
    // The inner call runs while the outer loop is between two matches, so the outer loop must not
    // count on the shared match state being unchanged once the replacer returns.
    const QString out = tag.replaceAll(u"<abc> <dex>", [&](const RegexMatch& m) {
        return letters.replaceAll(m.captured(1), [](const RegexMatch& l) { return l.text().toUpper(); });
    });
    EXPECT_EQ(out, u"ABC DEX"_qs);
}

TEST(EcmaRegex, SplitsAsStringSplitDoes) {
    struct Case {
        std::u16string_view pattern;
        std::u16string_view subject;
        QStringList want;
    };
    // Groups are placed between the pieces, an unset one as empty text: "(a)|b" on "xby" gives
    // "x", "", "y". A separator at either end leaves an empty piece, but an empty match there does
    // not split, so "$" keeps "ab" whole. An empty subject gives one empty piece, or none at all
    // if the pattern can match empty text.
    const Case cases[] = {
        {u",\\s*", u"a, b,c", {u"a"_qs, u"b"_qs, u"c"_qs}},
        {u"(,)", u"a,b", {u"a"_qs, u","_qs, u"b"_qs}},
        {u"(?:)", u"abc", {u"a"_qs, u"b"_qs, u"c"_qs}},
        {u"x*", u"axbc", {u"a"_qs, u"b"_qs, u"c"_qs}},
        {u"(a)|b", u"xby", {u"x"_qs, u""_qs, u"y"_qs}},
        {u",", u",a,", {u""_qs, u"a"_qs, u""_qs}},
        {u"\\s+", u"no-separator", {u"no-separator"_qs}},
        {u"a", u"", {u""_qs}},
        {u"(?:)", u"", {}},
        {u"$", u"ab", {u"ab"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.pattern, "", c.subject));
        EXPECT_EQ(EcmaRegex(q(c.pattern)).split(q(c.subject)), c.want);
    }
}

TEST(EcmaRegex, OneCompiledPatternServesManyThreads) {
    const EcmaRegex word(u"(?<word>[a-zé]+)(\\d*)", u"i");
    QList<QString> texts;
    QList<int> wantCounts;
    // Each text has its own length and its count is taken on this thread first. A round adds two
    // matches, the word with its number and the "x", so the counts run from 400 to 918 and a
    // mix-up between threads would show.
    for (int t = 0; t < 8; ++t) {
        QString text;
        for (int i = 0; i < 200 + t * 37; ++i)
            text += QStringLiteral("Été%1 x ").arg(i);
        texts.append(text);
        wantCounts.append(int(word.matchAll(text).size()));
    }
    const EcmaRegex runaway(u"(a+)+$");
    // Threads only count their failures here, and the one expectation runs after they have ended.
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The number t is copied because the loop goes on changing it while the threads run; the
        // rest can be held by reference, as the threads are joined before it goes away.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                const auto matches = word.matchAll(texts[t]);
                // The count is compared first, so front() is not reached when a broken match
                // returns an empty list.
                if (matches.size() != wantCounts[t] || matches.front().named(u"word") != u"Été"_qs) ++failures;
                // A runaway pattern on one thread must not disturb the others.
                if (round == 0 && runaway.test(u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab")) ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(EcmaRegex, GivesUpOnAScanThatWouldTakeSeconds) {
    // Each of the many "<b>" starts a lazy scan to the very end for "</b>": no exponential backtracking for
    // the match limit to catch, just quadratic work that runs for tens of seconds over a megabyte.
    const EcmaRegex html(u"<([a-z][\\w-]*)(\\s[^>]*)?>[\\s\\S]*?</\\1>", u"i");
    QString text;
    // Each round adds 21 units with two tags that are never closed, which makes about 95,000
    // places to start a scan.
    while (text.size() < 1'000'000)
        text += u"some text <b>x <i> y "_qs;
    text += u"<p>x</p>";
    // The text does end in a closed tag, so false here means that the search gave up, not that
    // there was nothing to find.
    EXPECT_FALSE(html.test(text));
    // The same object finds that tag in a short tail: giving up on one text does not spoil the
    // pattern for the next.
    EXPECT_EQ(html.match(text.right(200))->text(), u"<p>x</p>"_qs);
}

TEST(EcmaRegex, MovesKeepTheCompiledPattern) {
    EcmaRegex a(u"b+");
    EcmaRegex b(std::move(a));
    EXPECT_EQ(b.match(u"abbc")->text(), u"bb"_qs);
    EcmaRegex c(u"x");
    c = std::move(b);
    // The source text and the compiled form have to move together, so both are checked on the last
    // owner, which held "x" before.
    EXPECT_EQ(c.pattern(), u"b+"_qs);
    EXPECT_TRUE(c.test(u"b"));
}
