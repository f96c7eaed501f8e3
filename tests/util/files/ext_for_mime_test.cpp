/*
 * Runs a table of MIME types through extForMime and compares the file extension that comes back,
 * from well-known types to absent, blank and malformed ones that fall back to bin.
 */
#include "util/files/ext_for_mime.h"

#include <gtest/gtest.h>

using namespace tesra::files;

TEST(ExtForMime, TableThenShortSubtypeElseBin) {
    struct Case {
        std::optional<const char*> mime;
        const char* want;
    };
    // Letter case, outer blanks and parameters must not matter, so "  TEXT/Plain ; charset=utf-8"
    // still gives txt. In application/x-foo+json both the x- and the +json are cut, which leaves
    // foo.
    const Case cases[] = {
        {std::nullopt, "bin"},
        {"", "bin"},
        {"   ", "bin"},
        {"application/vnd.ms-excel", "xls"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
        {"  TEXT/Plain ; charset=utf-8", "txt"},
        {"image/svg+xml", "svg"},
        {"image/jpg", "jpg"},
        {"audio/vnd.wave", "wav"},
        {"application/octet-stream", "bin"},
        {"application/pdf; charset=binary", "pdf"},
        {"image/png", "png"},
        {"application/x-foo+json", "foo"},
        {"application/ld+json", "ld"},
        {"application/+json", "bin"}, // a "+" at the start is not cut, and "+" is not allowed
        {"application/vnd.ms-word.document", "bin"},
        {"application/x-tar-gz", "bin"},
        {"application/x-abcdefgh", "abcdefgh"},
        {"application/abcdefghi", "bin"}, // longer than 8
        {"noslash", "bin"},
        {"image/", "bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime.value_or("(none)"));
        // A missing type stays nullopt, so it is tested apart from the empty string.
        const std::optional<QString> mime = c.mime ? std::optional(QString::fromUtf8(*c.mime)) : std::nullopt;
        EXPECT_EQ(extForMime(mime), QString::fromUtf8(c.want));
    }
}
