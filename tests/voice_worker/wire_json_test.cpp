/*
 * Pins down the exact bytes of the worker's JSON output. Tables of values go through
 * writeWireJson() and wireDouble() and are compared with the expected text, then whole events go
 * through EventWriter into a callback that collects the finished lines.
 */
#include "voice_worker/protocol/event_writer.h"
#include "voice_worker/protocol/wire_json.h"

#include <gtest/gtest.h>

namespace tesra::voice {
namespace {

TEST(WireJson, LinesArePureAsciiWithSpacedSeparators) {
    struct Case {
        const char* name;
        json::Value value;
        const char* want;
    };
    const Case cases[] = {
        {"accent", QStringLiteral("café"), R"("caf\u00e9")"},
        {"emoji as a surrogate pair", QString::fromUtf8("\xF0\x9F\x98\x80"), R"("\ud83d\ude00")"},
        {"controls and quotes", QStringLiteral("a\"b\\c\nd\te\x01\x7f"), R"("a\"b\\c\nd\te\u0001\u007f")"},
        {"slash stays", QStringLiteral("a/b"), R"("a/b")"},
        {"separators", json::Object{{"a", 1}, {"b", json::Array{1, 2}}}, R"({"a": 1, "b": [1, 2]})"},
        {"empty containers", json::Object{{"a", json::Array{}}, {"b", json::Object{}}}, R"({"a": [], "b": {}})"},
        {"literals", json::Array{nullptr, true, false}, "[null, true, false]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeWireJson(c.value), QByteArray(c.want));
    }
}

TEST(WireJson, DoublesUseTheShortestRoundTripForm) {
    struct Case {
        double value;
        const char* want;
    };
    // Whole doubles keep ".0" so that they stay distinct from integers. Widening 0.3f to double
    // keeps the float's rounding error, so that case needs seventeen digits to round-trip instead
    // of "0.3".
    const Case cases[] = {{0.0, "0.0"},
                          {1.0, "1.0"},
                          {0.12, "0.12"},
                          {2.5, "2.5"},
                          {1e-05, "1e-05"},
                          {0.0001, "0.0001"},
                          {1.5e-07, "1.5e-07"},
                          {1e16, "1e+16"},
                          {123456789.0, "123456789.0"},
                          {-0.5, "-0.5"},
                          {double(0.3f), "0.30000001192092896"}};
    for (const Case& c : cases)
        EXPECT_EQ(wireDouble(c.value), QByteArray(c.want)) << c.want;
}

TEST(EventWriter, EventNameComesFirstAndEachLineEndsInOneNewline) {
    QList<QByteArray> lines;
    // The callback holds lines by reference, so lines is declared first and outlives the writer.
    EventWriter out([&](const QByteArray& line) { lines.append(line); });
    out.emit(QStringLiteral("hello"),
             {{QStringLiteral("protocol"), 1}, {QStringLiteral("backend"), QStringLiteral("cpu")}});
    out.emit(QStringLiteral("idle"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QByteArray("{\"event\": \"hello\", \"protocol\": 1, \"backend\": \"cpu\"}\n"));
    EXPECT_EQ(lines[1], QByteArray("{\"event\": \"idle\"}\n"));
}

} // namespace
} // namespace tesra::voice
