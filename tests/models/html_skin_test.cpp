/*
 * Checks how colours and fonts are taken out of HTML: fixed tables for stripHtmlSkin and
 * keptDeclarations, a comparison with a second implementation on random markup, and one very long
 * tag. The second implementation, strippedByPatterns, calls keptDeclarations itself. The random
 * test therefore compares only how tags, attributes and style blocks are found, and the rules for
 * single declarations rest on the KeptDeclarations table.
 */
#include "models/html_skin.h"

#include "util/regex/ecma_regex.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <random>

using namespace tesra::models;

// A style attribute left without declarations goes together with the white space before it, so the
// first case ends as a bare "<p>". One that keeps something gets a lower-case name and its own
// quotes back. Names count only after white space, which is why "data-color" and the "?color=red"
// inside a link stay.
TEST(StripHtmlSkin, RemovesColoursAndFontsKeepsTheRest) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(<p style="color: red; font-family: Arial">x</p>)", "<p>x</p>"},
        {R"(<p class="a" style="font-weight: bold; color: red; margin: 0">x</p>)",
         R"(<p class="a" style="font-weight: bold; margin: 0">x</p>)"},
        {R"(<span STYLE='Background-Color: #000;text-decoration:underline'>x</span>)",
         R"(<span style='text-decoration:underline'>x</span>)"},
        {R"(<td bgcolor="#fff" width=3>x</td>)", R"(<td width=3>x</td>)"},
        {R"(<font color=red face='A' TEXT='b'>x</font>)", R"(<font face='A'>x</font>)"},
        {R"(<body link="#00f" vlink="#551a8b" alink=red background=bg.png>)", "<body>"},
        {R"(<a href="https://x.y/?color=red" style="outline: 1px">link</a>)",
         R"(<a href="https://x.y/?color=red">link</a>)"},
        {R"(<img src="a.png" style="width: 10px; box-shadow: 0 0 1px #000">)",
         R"(<img src="a.png" style="width: 10px">)"},
        {R"(<b>bold</b></p>)", R"(<b>bold</b></p>)"},
        {R"(<div data-style="color: red" data-color="x">x</div>)",
         R"(<div data-style="color: red" data-color="x">x</div>)"},
        {R"(<style type="text/css">p { color: red; margin: 0 } a{font-size:2px}</style><p>x</p>)",
         R"(<style type="text/css">p {margin: 0} a{}</style><p>x</p>)"},
        {R"(<STYLE>@media print { p { color: red; padding: 1px } }</STYLE >)",
         R"(<STYLE>@media print { p {padding: 1px} }</STYLE >)"},
        {"plain text, no tags", "plain text, no tags"},
    };
    for (const auto& [html, want] : cases) {
        SCOPED_TRACE(html);
        EXPECT_EQ(stripHtmlSkin(QString::fromUtf8(html)), QString::fromUtf8(want));
    }
}

// Kept declarations are trimmed and joined with "; ", but their inside is untouched: "padding :
// 2px" keeps the space before its colon. Empty parts, a part without a colon ("junk") and one
// without a property name (":x") are dropped, so only "margin:0" is left of the first case.
TEST(StripHtmlSkin, KeptDeclarations) {
    const std::pair<const char*, const char*> cases[] = {
        {"color: red;;margin:0; :x; junk ; Font-Size: 3px", "margin:0"},
        {"border-top-color: red; -webkit-text-stroke: 1px; -webkit-text-stroke-width: 2px; font-weight: 700",
         "font-weight: 700"},
        {"  padding : 2px ; text-align:center;", "padding : 2px; text-align:center"},
        {"", ""},
    };
    for (const auto& [css, want] : cases) {
        SCOPED_TRACE(css);
        EXPECT_EQ(keptDeclarations(QString::fromUtf8(css)), QString::fromUtf8(want));
    }
}

namespace {

// The skin stripping written directly with the patterns it is described by; the real one finds the same
// matches by hand so that a broken page cannot stall it.
QString strippedByPatterns(const QString& html) {
    using tesra::EcmaRegex;
    using tesra::RegexMatch;
    // The \b refuses "<styles", and the lazy body ends at the first closing tag, so two style
    // elements are two matches. Without a closing tag there is no match and the text of the sheet
    // stays as it is.
    static const EcmaRegex styleElement(uR"(<style\b[^>]*>([\s\S]*?)</style\s*>)", EcmaRegex::Flag::IgnoreCase);
    // Braces are excluded from the body, so only innermost blocks match: within "@media print { p
    // { ... } }" the block of p is rewritten and the outer one stays.
    static const EcmaRegex block(uR"(\{([^{}]*)\})");
    // A letter must follow "<", which leaves closing tags alone. The tag ends at the first ">",
    // even one inside a quoted value.
    static const EcmaRegex openingTag(uR"(<[a-zA-Z][^>]*>)");
    // The \2 ends the value at the same kind of quote that opened it, so the other kind may occur
    // inside. An unquoted style value does not match.
    static const EcmaRegex styleAttribute(uR"((\s+)style\s*=\s*(["'])([\s\S]*?)\2)", EcmaRegex::Flag::IgnoreCase);
    static const EcmaRegex presentational(
        uR"(\s(?:bgcolor|background|color|text|link|vlink|alink)\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))",
        EcmaRegex::Flag::IgnoreCase);
    const QString sheets = styleElement.replaceAll(html, [](const RegexMatch& element) {
        const QString css = element.captured(1);
        const QString rewritten =
            block.replaceAll(css, [](const RegexMatch& b) { return u'{' + keptDeclarations(b.captured(1)) + u'}'; });
        QString out = element.text();
        // groupStarts counts from the start of the page, while out holds only this element. An
        // element at 10 that begins with "<style>" has its body at 17, so the replacement starts
        // at 17 - 10 = 7.
        out.replace(element.groupStarts.at(1) - element.start, css.size(), rewritten);
        return out;
    });
    return openingTag.replaceAll(sheets, [](const RegexMatch& tag) {
        const QString styled = styleAttribute.replaceAll(tag.text(), [](const RegexMatch& attribute) {
            const QString kept = keptDeclarations(attribute.captured(3));
            if (kept.isEmpty()) return QString();
            const QString quote = attribute.captured(2);
            return attribute.captured(1) + QStringLiteral("style=") + quote + kept + quote;
        });
        // This runs on the tag after its style attribute was rewritten; the real function must
        // give the result of the same order.
        return presentational.replaceAll(styled, QString());
    });
}

} // namespace

// The pieces are mostly fragments, so joining them gives unclosed tags, stray quotes and style
// elements without an end. "<styles" is a near miss for the word boundary, and the no-break space
// is there because \s in ECMAScript matches it too.
TEST(StripHtmlSkin, FindsWhatItsPatternsFind) {
    const QStringList pieces = {u"<"_qs,
                                u">"_qs,
                                u"<p"_qs,
                                u"<style"_qs,
                                u"</style"_qs,
                                u"</STYLE >"_qs,
                                u" style"_qs,
                                u"STYLE"_qs,
                                u"="_qs,
                                u"\""_qs,
                                u"'"_qs,
                                u" "_qs,
                                u"\n"_qs,
                                u"color:red"_qs,
                                u";"_qs,
                                u"margin:0"_qs,
                                u"{"_qs,
                                u"}"_qs,
                                u" bgcolor=x"_qs,
                                u"a"_qs,
                                u"<styles"_qs,
                                u"\u00a0"_qs,
                                u"<p style='color:red'"_qs,
                                u"<style>p{color:red}"_qs,
                                u" style=\"margin:0;color:red"_qs};
    // The fixed seed makes a failing page come up again on the next run with the same standard
    // library.
    std::mt19937 rng(11);
    // Both ends are included: a page has 0 to 14 pieces, and 0 tests the empty page.
    std::uniform_int_distribution<int> count(0, 14);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    int changed = 0;
    for (int i = 0; i < 4000; ++i) {
        QString html;
        for (int n = count(rng); n > 0; --n)
            html += pieces[pick(rng)];
        const QString want = strippedByPatterns(html);
        changed += want != html ? 1 : 0;
        ASSERT_EQ(stripHtmlSkin(html), want) << html.toStdString();
    }
    // Two functions that leave every page alone would agree as well. More than 200 of the 4000
    // pages must really be changed for the comparison to mean something.
    EXPECT_GT(changed, 200);
}

TEST(StripHtmlSkin, AStyleAfterAMegabyteOfSpacesIsStillStripped) {
    // Searched as "(\s+)style...", every one of the spaces started a scan to the end of the tag.
    const QString spaces(1024 * 1024, u' ');
    // The "x" separates the long run of spaces from the attribute, so the run must survive and
    // only the single space before "style" goes. A scan from each of the 1,048,576 spaces to the
    // end of the run would take about 5.5e11 steps.
    EXPECT_EQ(stripHtmlSkin(u"<p"_qs + spaces + u"x style=\"color: red\">y</p>"_qs), u"<p"_qs + spaces + u"x>y</p>"_qs);
}
