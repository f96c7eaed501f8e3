/*
 * Checks how names are reduced to ASCII letters, digits, dots, dashes and underscores, and when a
 * fallback name steps in.
 */
#include "util/files/safe_file_name.h"

#include <gtest/gtest.h>

using namespace tesra::files;

TEST(SafeFileName, KeepsOnlySafeCharactersAndStaysOneSegment) {
    struct Case {
        const char* input;
        const char* want;
    };
    // Replacement goes by UTF-16 unit, not by byte: the two UTF-8 bytes of the accented letter
    // become one underscore. Only empty, "." and ".." turn into tesra.
    const Case cases[] = {
        {"report-2024_v2.txt", "report-2024_v2.txt"},
        {"hello world", "hello_world"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a\\b:c*?", "a_b_c__"},
        {"caf\xc3\xa9", "caf_"},
        {"\xf0\x9f\x93\x8e", "__"}, // one emoji is two UTF-16 units
        {"", "tesra"},
        {".", "tesra"},
        {"..", "tesra"},
        {"...", "..."},
        {".hidden", ".hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(safeFileName(QString::fromUtf8(c.input)), QString::fromUtf8(c.want));
    }
}

TEST(SafeFileName, ReplacingKeepsEmptyAndLength) {
    // The fallback belongs to safeFileName; this function leaves empty and ".." as they are.
    EXPECT_EQ(replaceUnsafeFileChars(u""), QString());
    EXPECT_EQ(replaceUnsafeFileChars(u"t/x "), QStringLiteral("t_x_"));
    EXPECT_EQ(replaceUnsafeFileChars(u".."), QStringLiteral(".."));
}
