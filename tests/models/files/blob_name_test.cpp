/*
 * Checks how an item or attachment is turned into a base name and an extension that are fit for
 * saving. A file name is split at its last dot, and both halves are then cleaned of unsafe
 * characters. Without a usable name the title or the uid supplies the base, and the MIME type or
 * kind supplies the extension. Attachment names go through a separate function with slightly
 * different rules for leading dots.
 */
#include "models/files/blob_name.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::files;
using models::Kind;
using models::Tesra;

namespace {

// Wraps the text in an optional so that a field set to "" stays distinct from an unset one, which
// the empty title row relies on.
std::optional<QString> text(const char* value) { return QString::fromUtf8(value); }

} // namespace

TEST(BlobName, FromFileNameTitleOrUid) {
    struct Case {
        const char* name;
        Tesra item;
        const char* base;
        const char* ext;
    };
    // Splitting comes before cleaning. "a.b/../../etc/passwd" is cut at its last dot into
    // "a.b/../." and "/etc/passwd", and the slashes then become underscores. A base with nothing
    // but dots, or nothing at all, turns into "tesra". The uid "../x" first gives "tesra-../x",
    // which loses everything from its last dot on.
    const Case cases[] = {
        {"two dots", Tesra{.kind = Kind::file, .filename = text("report.final.PDF")}, "report.final", "PDF"},
        {"unsafe characters in both parts", Tesra{.kind = Kind::file, .filename = text("my file?.t/x")}, "my_file_",
         "t_x"},
        {"slashes on both sides of the last dot", Tesra{.kind = Kind::file, .filename = text("a.b/../../etc/passwd")},
         "a.b_.._.", "_etc_passwd"},
        {"only dots", Tesra{.kind = Kind::file, .filename = text("..")}, "tesra", ""},
        {"dot file", Tesra{.kind = Kind::file, .filename = text(".bashrc")}, "tesra", "bashrc"},
        {"ends with a dot", Tesra{.kind = Kind::file, .filename = text("notes.")}, "notes", ""},
        {"no dot: MIME subtype",
         Tesra{.kind = Kind::file, .mime = text("application/pdf; charset=binary"), .filename = text("Scan 7")},
         "Scan_7", "pdf"},
        {"no dot: MIME table",
         Tesra{.kind = Kind::file, .mime = text("application/vnd.ms-excel"), .filename = text("budget")}, "budget",
         "xls"},
        {"no dot: x- and + cut",
         Tesra{.kind = Kind::file, .mime = text("application/x-foo+json"), .filename = text("data")}, "data", "foo"},
        {"no dot: long subtype",
         Tesra{.kind = Kind::file, .mime = text("application/verylongtype"), .filename = text("data")}, "data", "bin"},
        {"photo heic", Tesra{.uid = "u1", .kind = Kind::photo, .mime = text("image/heic")}, "tesra-u1", "heic"},
        {"photo jpg", Tesra{.uid = "u1", .kind = Kind::photo, .mime = text("image/jpg")}, "tesra-u1", "jpg"},
        {"photo without MIME", Tesra{.uid = "u1", .kind = Kind::photo}, "tesra-u1", "png"},
        {"photo MIME compared exactly", Tesra{.uid = "u1", .kind = Kind::photo, .mime = text("IMAGE/JPEG")}, "tesra-u1",
         "png"},
        {"photo other MIME", Tesra{.uid = "u1", .kind = Kind::photo, .mime = text("image/tiff")}, "tesra-u1", "png"},
        {"title without its extension",
         Tesra{.kind = Kind::string, .mime = text("text/plain"), .title = text("Meeting notes.v2")}, "Meeting_notes",
         "txt"},
        {"title of unsafe characters", Tesra{.kind = Kind::string, .title = text("\xe2\x9c\x93\xe2\x9c\x93")}, "__",
         "bin"},
        {"empty title", Tesra{.kind = Kind::string, .title = text("")}, "tesra", "bin"},
        {"uid with a path", Tesra{.uid = "../x", .kind = Kind::other}, "tesra-.", "bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlobName name = blobNameAndExt(c.item);
        EXPECT_EQ(name.base, QString::fromUtf8(c.base));
        EXPECT_EQ(name.ext, QString::fromUtf8(c.ext));
        EXPECT_FALSE(name.fileName().contains(u'/'));
        // The slash check would let ".." through, yet as a file name it means the parent folder.
        EXPECT_NE(name.fileName(), QStringLiteral(".."));
    }
}

// A dot in first place does not start an extension here, so ".profile" stays whole. blobNameAndExt
// differs: it splits ".bashrc" into "tesra" and "bashrc".
TEST(BlobName, BaseNameKeepsALeadingDot) {
    EXPECT_EQ(blobBaseName(Tesra{.title = text(".profile")}), QStringLiteral(".profile"));
    EXPECT_EQ(blobBaseName(Tesra{.filename = text("a.b.c")}), QStringLiteral("a.b"));
}

TEST(BlobName, AttachmentCopiesKeepTheirExtensionOrGetBin) {
    struct Case {
        const char* name;
        const char* base;
        const char* ext;
    };
    // An attachment has no MIME type to consult here, so a name without an extension gets "bin".
    // That includes ".env", whose leading dot belongs to the base. ".." is the exception: it
    // becomes "tesra" with an empty extension.
    const Case cases[] = {
        {"report.pdf", "report", "pdf"},
        {"README", "README", "bin"},
        {".env", ".env", "bin"},
        {"my file?.txt", "my_file_", "txt"},
        // Names come from other devices: neither part may lead out of the save folder.
        {"a.b/../../x", "a.b_.._.", "_x"},
        {"x.sh/../../../.bashrc", "x.sh_.._.._.._", "bashrc"},
        {"..", "tesra", ""},
        {"", "tesra", "bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlobName name = attachmentSaveName(QString::fromUtf8(c.name));
        EXPECT_EQ(name.base, QString::fromUtf8(c.base));
        EXPECT_EQ(name.ext, QString::fromUtf8(c.ext));
        EXPECT_FALSE(name.fileName().contains(u'/'));
    }
}
