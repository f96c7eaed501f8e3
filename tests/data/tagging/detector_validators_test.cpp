/*
 * Checks the functions that decide whether a text really is a card number, bank number, domain,
 * JSON or table, and the helpers that unwrap a text, find its host, count its digits and note its
 * characters. The yes-or-no functions share one table runner, expectAll, while the helpers compare
 * their results directly. Many rejected texts differ from an accepted one in a single detail, so a
 * failure points at the rule that broke.
 */
#include "data/tagging/detector_validators.h"

#include <gtest/gtest.h>

namespace tesra::tagging {
namespace {

struct Check {
    QString text;
    bool want;
};

void expectAll(bool (*predicate)(QStringView), std::initializer_list<Check> cases) {
    for (const Check& c : cases) {
        // The cases share one EXPECT line, so the trace is what tells which text failed.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(predicate(c.text), c.want);
    }
}

// Spaces and hyphens are skipped. In 4111111111111111 the digits at odd places, counted from the
// left, are doubled: 8 + 7 x 2, plus 8 for the rest, gives 30, a multiple of 10. Ending in 2 it
// gives 31 and fails.
TEST(DetectorValidators, LuhnNeedsExactlySixteenDigits) {
    expectAll(luhnOk, {{u"4111111111111111"_qs, true},
                       {u"4111 1111 1111 1111"_qs, true},
                       {u"4111-1111-1111-1111"_qs, true},
                       {u"4111111111111112"_qs, false},
                       {u"378282246310005"_qs, false},     // a valid 15-digit Amex number
                       {u"6011000990139424000"_qs, false}, // 19 digits
                       {u""_qs, false}});
}

// The digits are weighted 3, 7, 1 in turn and the sum has to be a multiple of 10: 011000015 gives
// 7 + 1 + 7 + 5 = 20, while 011000016 gives 21.
TEST(DetectorValidators, AbaChecksum) {
    expectAll(abaOk,
              {{u"011000015"_qs, true}, {u"021000021"_qs, true}, {u"011000016"_qs, false}, {u"12345678"_qs, false}});
}

// The first four characters move to the end and letters become numbers (D is 13, E is 14), so the
// first case reads 370400440532013000131489, which leaves the required remainder 1 when divided by
// 97.
TEST(DetectorValidators, IbanChecksumIgnoresSpaces) {
    expectAll(ibanOk, {{u"DE89370400440532013000"_qs, true},
                       {u"DE89 3704 0044 0532 0130 00"_qs, true},
                       {u"de89 3704 0044 0532 0130 00"_qs, true},
                       {u"GB82 WEST 1234 5698 7654 32"_qs, true},
                       {u"DE89 3704 0044 0532 0130 01"_qs, false},
                       {u"DE8937040044053"_qs, false}, // 15 characters, bad check digits
                       {u"NO9386011117947"_qs, true},  // 15 characters: the shortest IBAN
                       {u"NO938601111794"_qs, false},  // 14 characters
                       {u"MT84MALT011000012345MTLCAST001S"_qs, true},
                       {u"MT84MALT011000012345MTLCAST001S1234"_qs, false}, // 35 characters
                       {u"D189370400440532013000"_qs, false}});
}

// The ninth character is the check digit: the weighted sum of the others modulo 11. For the first
// case the sum is 311, which leaves 3, so the 5 in the third case fails.
TEST(DetectorValidators, VinCheckDigit) {
    expectAll(vinOk, {{u"1HGCM82633A004352"_qs, true},
                      {u"1hgcm82633a004352"_qs, true},
                      {u"1HGCM82653A004352"_qs, false},
                      {u"1M8GDM9AXKP042788"_qs, true}, // remainder 10 needs the X
                      {u"1M8GDM9A1KP042788"_qs, false},
                      {u"1HGCM8263IA004352"_qs, false}, // I is never part of a VIN
                      {u"1HGCM82633A00435"_qs, false}});
}

// A lone name such as setup.sh or notes.app may just as well be a file, so it is refused; a path
// or a further label in front settles it as a domain.
TEST(DetectorValidators, BareDomainValues) {
    expectAll(isBareDomainValue, {{u"example.com"_qs, true},
                                  {u"example.org/path?q=1"_qs, true},
                                  {u"notes.app"_qs, false},
                                  {u"notes.app/share"_qs, true},
                                  {u"www.notes.app"_qs, true},
                                  {u"my.notes.app"_qs, true},
                                  {u"setup.sh"_qs, false},
                                  {u"Example.COM"_qs, true},
                                  {u"example"_qs, false},
                                  {u"exa mple.com"_qs, false}});
}

TEST(DetectorValidators, JsonNeedsBracketsAndAValidParse) {
    // A bare string or number parses as JSON but has no brackets. 1e400 is too large for a double,
    // yet it is well-formed and has to pass.
    expectAll(looksJson, {{u"{}"_qs, true},
                          {u"[1, 2, {\"a\": null}]"_qs, true},
                          {u"\"text\""_qs, false},
                          {u"42"_qs, false},
                          {u"{a: 1}"_qs, false},
                          {u"[1, 2"_qs, false},
                          {u"{\"a\": 1} {\"b\": 2}"_qs, false},
                          {u"["_qs, false},
                          {u"[\"\t\"]"_qs, false}, // a raw control character in a string
                          {u"[.5]"_qs, false},
                          {u"[1.]"_qs, false},
                          {u"[1e400]"_qs, true},
                          {QString(100000, u'[') + QString(100000, u']'), false}}); // too deep is not JSON
}

// Tabs need two lines, commas three with equal counts. The line with const has two commas like its
// neighbours, so the count alone would not keep that code out.
TEST(DetectorValidators, Tabular) {
    expectAll(looksTabular, {{u"a\tb\nc\td"_qs, true},
                             {u"a,b,c\nd,e,f"_qs, false}, // commas need three lines
                             {u"a,b,c\nd,e,f\ng,h,i"_qs, true},
                             {u"a,b\nc,d\ne,f"_qs, false},            // at least two commas
                             {u"a,b,c\n\n  \nd,e,f\ng,h,i"_qs, true}, // blank lines do not count
                             {u"a,b,c\nd,e,f\ng,h"_qs, false},
                             {u"f(a, b, c)\ng(d, e, f);\nh(g, h, i),"_qs, false},
                             {u"const a = [1, 2, 3];\nb,c,d\ne,f,g"_qs, false},
                             {u"\ta\tb\n\tc\td"_qs, true}, // the shared indent is not a column
                             {u"\ta\n\tb"_qs, false},
                             {u"one line\twith tab"_qs, false}});
}

// At most two matching pairs of wrappers come off, along with blanks and zero-width characters.
// One trailing mark goes as well, so abc... keeps two dots, but the two-character a. stays whole.
TEST(DetectorValidators, Unwrap) {
    struct Case {
        QString text;
        QString want;
    };
    for (const Case& c :
         {Case{u"(\"https://x.io\")"_qs, u"https://x.io"_qs}, Case{u"\"(https://x.io)\""_qs, u"https://x.io"_qs},
          Case{u"<(\"x.io\")>"_qs, u"\"x.io\""_qs}, // a third layer stays
          Case{u"` x.io `"_qs, u"x.io"_qs}, Case{u"'x.io\""_qs, u"'x.io\""_qs}, Case{u"a."_qs, u"a."_qs},
          Case{u"abc..."_qs, u"abc.."_qs}, Case{u"x.io,"_qs, u"x.io"_qs},
          Case{u"\u200bx\u200d.io\ufeff"_qs, u"x.io"_qs}, Case{u"  \u00a0x.io \t"_qs, u"x.io"_qs}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(unwrap(c.text), c.want);
    }
}

TEST(DetectorValidators, HostFromUrl) {
    struct Case {
        QString text;
        std::optional<QString> want;
    };
    for (const Case& c :
         {Case{u"https://user:pw@Example.COM:8443/a?b#c"_qs, u"example.com"_qs},
          Case{u"www.github.com/x"_qs, u"github.com"_qs}, Case{u"HTTP://sub.Site.io?x"_qs, u"sub.site.io"_qs},
          Case{u"  example.org#top "_qs, u"example.org"_qs}, Case{u"https://"_qs, std::nullopt},
          Case{u""_qs, std::nullopt}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(hostFromUrl(c.text), c.want);
    }
}

// A single separator may stand between digits, but a doubled one breaks the number, as in 123
// 456.
TEST(DetectorValidators, NumbersAndDigits) {
    expectAll(hasNumber, {{u"123,456"_qs, true},
                          {u"123  456"_qs, false},
                          {u"12 34 56"_qs, true},
                          {u"12-34-56"_qs, true},
                          {u"12,,3456"_qs, false},
                          {u"v12345"_qs, false},
                          {u"x 123456"_qs, true},
                          {u"١٢٣٤٥٦"_qs, false}}); // only ASCII digits count
    EXPECT_EQ(digitCount(u"(555) 123-4567 ٣"), 10);
}

TEST(DetectorValidators, CharsetOfOnePass) {
    EXPECT_EQ(Charset::of(u""), Charset{});
    // The text holds one character for each of the eight flags. With all of them set, two swapped
    // flags would go unnoticed; the x/y case pins slash by name.
    EXPECT_EQ(Charset::of(u"a@b.c, d:e-f/g\\h 7"), (Charset{true, true, true, true, true, true, true, true}));
    EXPECT_EQ(Charset::of(u"plain words"), Charset{});
    EXPECT_EQ(Charset::of(u"x/y"), Charset{.slash = true});
}

} // namespace
} // namespace tesra::tagging
