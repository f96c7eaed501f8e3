/*
 * Compares the JSON writers with exact expected text: a table of values goes through both the
 * QString and the UTF-8 writer, then come lone surrogates in UTF-8 and the indented layout. The
 * text follows JavaScript's JSON.stringify, except that a whole double keeps its ".0" and negative
 * zero its sign. Thanks to that, reading the text back can tell a double from an integer.
 */
#include "util/json/json_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tesra::json {
namespace {

// One row of the table. The expected text is held once, as UTF-8: it is decoded to check the
// QString writer and compared byte for byte with the other.
struct WriteCase {
    const char* name;
    Value value;
    const char* want; // UTF-8
};

QString u16(std::initializer_list<char16_t> units) {
    return QString(reinterpret_cast<const QChar*>(units.begin()), units.size());
}

TEST(JsonWriter, WritesCompactTextLikeJsonStringify) {
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Doubles get the fewest digits that read back to the same value. They are written out from
    // 1e-6 up to, but not including, 1e21, and take an exponent outside that range: 1e20 shows all
    // its zeros and a ".0", while 1e21 becomes 1e+21, where the exponent already marks a double.
    // In strings the quote, the backslash, controls below 0x20 and lone surrogates are escaped;
    // DEL, the slash and U+2028 stay raw.
    const WriteCase cases[] = {
        {"null", Value(), "null"},
        {"true", true, "true"},
        {"false", false, "false"},
        {"zero", 0, "0"},
        {"negative int", -42, "-42"},
        {"int64 max", std::numeric_limits<qint64>::max(), "9223372036854775807"},
        {"int64 min", std::numeric_limits<qint64>::min(), "-9223372036854775808"},
        {"whole double keeps .0", 1.0, "1.0"},
        {"negative whole double", -3.0, "-3.0"},
        {"hundred", 100.0, "100.0"},
        {"2^53", 9007199254740992.0, "9007199254740992.0"},
        {"1e20 written out", 1e20, "100000000000000000000.0"},
        {"1e21 in exponent form", 1e21, "1e+21"},
        {"shortest of a large double", 1.2345678901234568e20, "123456789012345680000.0"},
        {"zero double", 0.0, "0.0"},
        {"negative zero keeps its sign", -0.0, "-0.0"},
        {"one tenth", 0.1, "0.1"},
        {"sum that is not 0.3", 0.1 + 0.2, "0.30000000000000004"},
        {"one third", 1.0 / 3.0, "0.3333333333333333"},
        {"fraction", -2.5, "-2.5"},
        {"knob", 1.05, "1.05"},
        {"1e-6 written out", 1e-6, "0.000001"},
        {"small fraction written out", 1.2345e-6, "0.0000012345"},
        {"1.5e-7 in exponent form", 1.5e-7, "1.5e-7"},
        {"1e-7", 1e-7, "1e-7"},
        {"huge", 1.5e300, "1.5e+300"},
        {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"smallest denormal", std::numeric_limits<double>::denorm_min(), "5e-324"},
        {"NaN", kNan, "null"},
        {"infinity", kInf, "null"},
        {"minus infinity", -kInf, "null"},
        {"empty string", "", "\"\""},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"slash not escaped", "</script>", R"("</script>")"},
        {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"other controls lowercase hex", QString(u16({0x01, 0x1f, 0x0b})), R"("\u0001\u001f\u000b")"},
        {"DEL raw", "\x7f", "\"\x7f\""},
        {"non-ASCII raw", "é€😀", "\"é€😀\""},
        {"line separators raw", QString(u16({0x2028, 0x2029})), "\"\u2028\u2029\""},
        {"lone high surrogate", QString(u16({u'a', 0xD800, u'b'})), R"("a\ud800b")"},
        {"lone high surrogate at end", QString(u16({0xDBFF})), R"("\udbff")"},
        {"lone low surrogate", QString(u16({0xDC00})), R"("\udc00")"},
        {"reversed pair", QString(u16({0xDC00, 0xD800})), R"("\udc00\ud800")"},
        {"empty array", Array{}, "[]"},
        {"empty object", Object{}, "{}"},
        {"nested, keys in insertion order",
         Object{{"z", 1}, {"a", Array{1, "x", Value(), 2.0}}, {"m", Object{{"k", false}}}},
         R"({"z":1,"a":[1,"x",null,2.0],"m":{"k":false}})"},
        {"keys are escaped", Object{{"a\"\n", 1}}, R"({"a\"\n":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.value), QString::fromUtf8(c.want));
        // The expected text ends at its first zero byte here, so a row cannot ask for a raw NUL in
        // the output.
        EXPECT_EQ(writeUtf8(c.value), QByteArray(c.want));
    }
}

TEST(JsonWriter, Utf8OutputIsValidEvenForLoneSurrogates) {
    const QByteArray bytes = writeUtf8(Array{QString(u16({0xD83D})), QString(u16({0xD83D, 0xDE00}))});
    EXPECT_EQ(bytes, QByteArray("[\"\\ud83d\",\"\xF0\x9F\x98\x80\"]"));
    // Decoding turns an invalid sequence into U+FFFD, which encodes to other bytes, so an
    // unchanged round trip shows that the output was valid UTF-8.
    EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes); // no replacement characters crept in
}

TEST(JsonWriter, IndentedTextMatchesJsonStringifyWithSpaces) {
    // Puts empty containers next to filled ones at two depths: the empty ones must stay closed on
    // one line, while the filled ones put each item on its own line.
    const Value v = Object{
        {"name", "x"}, {"list", Array{1, Array{}, Object{}}}, {"empty", Object{}}, {"obj", Object{{"a", Array{true}}}}};
    EXPECT_EQ(writeIndented(v, 2), QStringLiteral("{\n"
                                                  "  \"name\": \"x\",\n"
                                                  "  \"list\": [\n"
                                                  "    1,\n"
                                                  "    [],\n"
                                                  "    {}\n"
                                                  "  ],\n"
                                                  "  \"empty\": {},\n"
                                                  "  \"obj\": {\n"
                                                  "    \"a\": [\n"
                                                  "      true\n"
                                                  "    ]\n"
                                                  "  }\n"
                                                  "}"));
    // The width applies per level, and the closing bracket goes back to the level of the line that
    // opened it.
    EXPECT_EQ(writeIndented(Array{1}, 4), QStringLiteral("[\n    1\n]"));
    EXPECT_EQ(writeIndented(Array{}, 2), QStringLiteral("[]"));
    EXPECT_EQ(writeIndented(Object{}, 2), QStringLiteral("{}"));
    EXPECT_EQ(writeIndented(3.0, 2), QStringLiteral("3.0"));
    // A width of zero or less means the compact form, which also drops the space after the colon.
    EXPECT_EQ(writeIndented(v, 0), write(v));
    EXPECT_EQ(writeIndented(v, -1), write(v));
    EXPECT_EQ(writeIndented(Array{1}, 50), QStringLiteral("[\n          1\n]")); // clamped to 10
}

} // namespace
} // namespace tesra::json
