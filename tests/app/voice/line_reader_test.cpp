#include "app/voice/line_reader.h"

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

TEST(LineReader, SplitsOnEveryBreakAndKeepsPartialLines) {
    LineReader reader(100);
    EXPECT_EQ(reader.feed("a\nb\r\nc\rd"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(reader.feed("e\n"), (QStringList{"de"}));
    // A line feed arriving in the next read still belongs to the carriage return before it.
    EXPECT_EQ(reader.feed("f\r"), (QStringList{"f"}));
    EXPECT_EQ(reader.feed("\ng\n"), (QStringList{"g"}));
}

TEST(LineReader, DropsTooLongAndBadLinesAlone) {
    LineReader reader(4);
    EXPECT_EQ(reader.feed("abcd\nabcde\n\xff\xfe\nok\n"), (QStringList{"abcd", "ok"}));
    // Four UTF-16 units in eight bytes of UTF-8 (two characters outside the basic plane) is still taken.
    EXPECT_EQ(reader.feed("\xf0\x9f\x98\x80\xf0\x9f\x98\x80\n"), (QStringList{QStringLiteral("😀😀")}));
}

// A child that never ends its line cannot grow the pending buffer past what the longest line can take; the
// line after the next break is read again.
TEST(LineReader, StaysBoundedWithoutALineBreak) {
    LineReader reader(262'144);
    const QByteArray chunk(1 << 20, 'x');
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(reader.feed(chunk).isEmpty());
        EXPECT_LE(reader.pendingBytes(), 3 * 262'144);
    }
    EXPECT_EQ(reader.feed("tail\n{\"event\":\"idle\"}\n"), (QStringList{"{\"event\":\"idle\"}"}));
}

} // namespace
} // namespace tesra::app
