/*
 * Checks the JSON reader on valid text, malformed text, deep nesting and the output of its own
 * writers. Most texts go through both the UTF-16 and the UTF-8 overload, which must agree on the
 * value, or on the error offset once a dropped byte order mark is allowed for. parse reports
 * failure by throwing ParseError with an offset, tryParse by returning nullopt. The round-trip
 * tests at the end tie reading to writing, down to the bits of each double.
 */
#include "util/json/json_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace tesra::json {
namespace {

// Builds a string from raw UTF-16 units, which allows lone surrogates that valid UTF-8 cannot
// carry. The cast relies on QChar being a single 16-bit unit, and QString copies the units.
QString u16(std::initializer_list<char16_t> units) {
    return QString(reinterpret_cast<const QChar*>(units.begin()), units.size());
}

// Every text goes through both readers: as UTF-16 and as UTF-8.
Value parseBoth(const QByteArray& utf8) {
    const Value fromBytes = parse(utf8);
    const Value fromText = parse(QString::fromUtf8(utf8));
    // A mismatch is recorded but does not stop the test; the UTF-8 result then stands for both.
    EXPECT_EQ(fromBytes, fromText);
    return fromBytes;
}

struct ReadCase {
    const char* text;
    Value want;
};

TEST(JsonReader, ReadsValidText) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Integers hold up to the qint64 limits, and one step beyond them the number becomes a double.
    // Exponents too large give infinity and those too small give zero, without an error. A
    // repeated key keeps its first place but takes the last value, so a, b, a reads as a = 3, then
    // b = 2.
    const ReadCase cases[] = {
        {"null", Value()},
        {" true ", true},
        {"\t\r\nfalse\n", false},
        {"0", 0},
        {"-0", 0},
        {"1", 1},
        {"1.0", 1.0},
        {"-12.5e1", -125.0},
        {"1e2", 100.0},
        {"1E+2", 100.0},
        {"25e-1", 2.5},
        {"0.1", 0.1},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", 9223372036854775808.0},
        {"-9223372036854775809", -9223372036854775808.0},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"123456789e999999999999999999", kInf},
        {"1e-400", 0.0},
        {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000001",
         0.0},
        {R"("")", ""},
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9\u00E9")", "éé"},
        {R"("\ud83d\ude00")", "😀"},
        {"\"é€😀\"", "é€😀"},
        {R"("\ud800")", QString(u16({0xD800}))},
        {"\"\xEF\xBB\xBF"
         "a\\n\xEF\xBB\xBF"
         "b\"",
         QString(u16({0xFEFF, u'a', u'\n', 0xFEFF, u'b'}))},
        {R"("x\udc00\ud800")", QString(u16({u'x', 0xDC00, 0xD800}))},
        {"[]", Array{}},
        {"[ 1 , [ ] , { } , \"s\" ]", Array{1, Array{}, Object{}, "s"}},
        {R"({"z":1,"a":{"b":[null]}})", Object{{"z", 1}, {"a", Object{{"b", Array{Value()}}}}}},
        {R"({"a":1,"b":2,"a":3})", Object{{"a", 3}, {"b", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Value got = parseBoth(c.text);
        EXPECT_EQ(got, c.want);
        // Compared separately, so a number read as the wrong kind fails here even if the two
        // values count as equal.
        EXPECT_EQ(got.type(), c.want.type());
        if (c.want.isDouble()) {
            // 0.0 and -0.0 compare equal as doubles, so the sign needs its own check.
            EXPECT_EQ(std::signbit(got.toDouble()), std::signbit(c.want.toDouble()));
        }
    }
}

TEST(JsonReader, SkipsALeadingByteOrderMarkOnly) {
    EXPECT_EQ(parse(QString(QChar(0xFEFF)) + QStringLiteral("[1]")), Value(Array{1}));
    EXPECT_EQ(parse(QByteArray("\xEF\xBB\xBF[1]")), Value(Array{1}));
    EXPECT_EQ(tryParse(QStringLiteral("[1]") + QChar(0xFEFF)), std::nullopt);
    // Between tokens the mark is not whitespace, so it is rejected there too.
    EXPECT_EQ(tryParse(QByteArray("[\xEF\xBB\xBF"
                                  "1]")),
              std::nullopt);
}

// Repeats two of 40 keys at the end. The size stays 40 because a repeat replaces the value in
// place, and null replaces it like any other value instead of removing the key.
TEST(JsonReader, DuplicateKeysInLargeObjectsKeepTheFirstPlace) {
    QByteArray text = "{";
    for (int i = 0; i < 40; ++i)
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    text += "\"k3\":\"last\",\"k0\":null}";
    const Object o = parse(text).toObject();
    ASSERT_EQ(o.size(), 40);
    EXPECT_EQ(o.entries().at(0), std::make_pair(QStringLiteral("k0"), Value()));
    EXPECT_EQ(o.entries().at(3), std::make_pair(QStringLiteral("k3"), Value("last")));
    EXPECT_EQ(o.keys().last(), QStringLiteral("k39"));
}

struct BadCase {
    // Carries its own length, because one text ends in a zero byte that a plain C string would
    // lose.
    std::string_view text;
    qsizetype offset; // in bytes; equal to UTF-16 units for these ASCII texts
};

TEST(JsonReader, RejectsMalformedTextWithItsOffset) {
    const BadCase cases[] = {
        {"", 0},
        {"   ", 3},
        {"[", 1},
        {"[1,]", 3},
        {"[1 2]", 3},
        {"[,1]", 1},
        {"{\"a\":1", 6},
        {"{\"a\" 1}", 5},
        {"{a:1}", 1},
        {"{\"a\":1,}", 7},
        {"{\"a\":}", 5},
        {"{1:2}", 1},
        {"01", 1},
        {"1.", 2},
        {"1.e3", 2},
        {".5", 0},
        {"-", 1},
        {"-a", 1},
        {"+1", 0},
        {"1e", 2},
        {"1e+", 3},
        {"tru", 3},
        {"trux", 3},
        {"nul", 3},
        {"NaN", 0},
        {"Infinity", 0},
        {"'a'", 0},
        {"\"abc", 4},
        {"\"a\nb\"", 2},
        {"\"a\tb\"", 2},
        {R"("\x")", 1},
        {R"("\u12g4")", 1},
        {R"("\u12")", 1},
        {"\"\\", 2},
        {"[1]x", 3},
        {"1 2", 2},
        {std::string_view("[1]\0", 4), 3},
        {"/* c */ 1", 0},
        {"\xEF\xBB\xBF", 3},
    };
    for (const auto& c : cases) {
        const QByteArray bytes(c.text.data(), qsizetype(c.text.size()));
        SCOPED_TRACE(bytes.toStdString());
        // For the lone byte order mark this text is empty, so the expected offset becomes 3 - (3 -
        // 0) = 0 in UTF-16 and stays 3 in bytes.
        const QString text = QString::fromUtf8(bytes);
        for (const bool utf16 : {false, true}) {
            SCOPED_TRACE(utf16 ? "UTF-16" : "UTF-8");
            try {
                // Both overloads must throw; reaching the next line means that bad text was
                // accepted.
                utf16 ? (void)parse(text) : (void)parse(bytes);
                ADD_FAILURE() << "parsed";
            } catch (const ParseError& e) {
                // fromUtf8 drops a byte order mark; the texts are ASCII otherwise.
                EXPECT_EQ(e.offset(), utf16 ? c.offset - (bytes.size() - text.size()) : c.offset) << e.what();
            }
            EXPECT_EQ(utf16 ? tryParse(text) : tryParse(bytes), std::nullopt);
        }
    }
}

// Only the byte overload is tested, since QString::fromUtf8 would put replacement characters in
// place of the bad bytes before the reader saw them.
TEST(JsonReader, RejectsIllFormedUtf8InStrings) {
    const char* cases[] = {
        "\"\xC3\"",             // truncated sequence
        "\"\xE2\x82\"",         // truncated three-byte sequence
        "\"\xC0\xAF\"",         // overlong '/'
        "\"\xE0\x80\xAF\"",     // overlong three-byte form
        "\"\xED\xA0\x80\"",     // an encoded surrogate
        "\"\xF4\x90\x80\x80\"", // beyond U+10FFFF
        "\"\xFF\"",
        "\"\x80\"", // continuation byte without a lead
    };
    for (const char* text : cases) {
        SCOPED_TRACE(QByteArray(text).toHex().constData());
        try {
            (void)parse(QByteArray(text));
            ADD_FAILURE() << "parsed";
        } catch (const ParseError& e) {
            // The start of the bad sequence, right after the opening quote, not the byte where it
            // breaks off.
            EXPECT_EQ(e.offset(), 1);
        }
    }
}

TEST(JsonReader, LimitsNestingDepth) {
    // Wraps a 1 in the given depth, so depth 2 with brackets gives [[1]]. Arrays and objects are
    // tried separately against the same limit, which is itself still allowed.
    const auto nested = [](int depth, const char* open, const char* close) {
        return QByteArray(open).repeated(depth) + "1" + QByteArray(close).repeated(depth);
    };
    EXPECT_NO_THROW((void)parse(nested(kMaxDepth, "[", "]")));
    EXPECT_NO_THROW((void)parse(nested(kMaxDepth, "{\"a\":", "}")));
    EXPECT_THROW((void)parse(nested(kMaxDepth + 1, "[", "]")), ParseError);
    EXPECT_THROW((void)parse(nested(kMaxDepth + 1, "{\"a\":", "}")), ParseError);
    // Hostile input: far deeper than any stack would survive, and never closed.
    EXPECT_EQ(tryParse(QByteArray(1'000'000, '[')), std::nullopt);
    EXPECT_EQ(tryParse(QString(1'000'000, u'[')), std::nullopt);
}

TEST(JsonReader, RoundTripsWrittenValues) {
    // The lone surrogate has no UTF-8 form, so it survives writeUtf8 only as an escape. The string
    // that starts with 0xFEFF must keep it, as the quote before it means it does not lead the
    // text.
    const Value values[] = {
        Value(),
        1,
        1.0,
        -0.0,
        std::numeric_limits<qint64>::min(),
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(),
        1e21,
        QString(u16({u'a', 0xD800, u'"', 0x01, 0x2028})),
        "é€😀/\\",
        QString(u16({0xFEFF, u'x'})),
        Object{{"z", Array{1, 1.0, "1"}}, {"a", Object{{"", Value()}}}, {"m", Object{}}},
        Array{Array{Array{}}},
    };
    for (const Value& v : values) {
        SCOPED_TRACE(writeUtf8(v).toStdString());
        EXPECT_EQ(parse(write(v)), v);
        EXPECT_EQ(parse(writeUtf8(v)), v);
        EXPECT_EQ(parse(writeIndented(v, 2)), v);
    }
}

TEST(JsonReader, RoundTripsEveryDoubleBitForBit) {
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> unit(-1e6, 1e6);
    for (int i = 0; i < 20000; ++i) {
        // Half arbitrary bit patterns (every exponent), half everyday magnitudes.
        double d = 0;
        if (i % 2 == 0) {
            d = std::bit_cast<double>(quint64(random()));
            // Infinity and NaN have no JSON form, so these patterns are skipped.
            if (!std::isfinite(d)) continue;
        } else {
            d = unit(random);
        }
        const QString text = write(d);
        const Value back = parse(text);
        // A whole number such as 2.0 must be written so that it comes back as a double, not as an
        // integer.
        ASSERT_TRUE(back.isDouble()) << text.toStdString();
        // Comparing bits catches an error in the last digit and a lost sign of zero.
        ASSERT_EQ(std::bit_cast<quint64>(back.toDouble()), std::bit_cast<quint64>(d)) << text.toStdString();
    }
}

} // namespace
} // namespace tesra::json
