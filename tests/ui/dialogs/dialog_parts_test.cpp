/*
 * Checks the small parts that the dialogs share, without opening a dialog: reading picked files
 * within a size limit, the message about skipped files, tag suggestions and tag adding, and the
 * icon font. The tests are independent of each other and pass plain values to free functions. The
 * file tests work on sparse files, and the font test reads the embedded font itself.
 */
#include "dialog_fixture.h"
#include "theme/embedded_fonts.h"
#include "ui/dialogs/files/file_intake.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "ui/dialogs/shared/tag_vocabulary.h"

#include <QDir>
#include <QRawFont>

namespace tesra::ui::dialogs::test {
namespace {

TEST(FileIntake, FilesAreMeasuredInOrderAndOnlyThoseThatFitAreRead) {
    tesra::test::TempDir dir;
    const QString a = sparseFile(dir, QStringLiteral("a.bin"), 30);
    const QString b = sparseFile(dir, QStringLiteral("b.bin"), 20);
    const QString c = sparseFile(dir, QStringLiteral("c.bin"), 10);
    const QString exact = sparseFile(dir, QStringLiteral("exact.bin"), 40);
    const QString empty = sparseFile(dir, QStringLiteral("empty.txt"), 0);
    const QString folder = dir.file(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* name;
        QStringList paths;
        qint64 already;
        QStringList accepted;
        int skipped;
    };
    // The limit is 100 in each case. In the first, 60 + 30 = 90 fits, 90 + 20 = 110 does not, and
    // 90 + 10 = 100 does, so a skipped file adds nothing to the running total.
    const QList<Case> cases = {
        {"a smaller file fits after a larger one was skipped", {a, b, c}, 60, {"a.bin", "c.bin"}, 1},
        {"reaching the limit exactly fits", {exact}, 60, {"exact.bin"}, 0},
        {"one byte over does not", {exact}, 61, {}, 1},
        {"an empty file is a file", {empty}, 100, {"empty.txt"}, 0},
        {"folders and missing paths are skipped unread",
         {folder, dir.file(QStringLiteral("gone")), c},
         0,
         {"c.bin"},
         2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const FileIntake intake = tesra::test::await(takeInFiles(k.paths, k.already, 100));
        QStringList names;
        for (const repo::PickedFile& f : intake.accepted) {
            names.append(f.name);
            // The picked name is also the name on disk, so the source can be looked up again to
            // compare sizes.
            EXPECT_EQ(f.bytes.size(), QFileInfo(dir.file(f.name)).size());
            EXPECT_TRUE(f.mime.isEmpty());
        }
        EXPECT_EQ(names, k.accepted);
        // Files over the limit and paths that are no readable file share one count.
        EXPECT_EQ(intake.skipped, k.skipped);
    }
}

TEST(FileIntake, TheSkipMessageCountsFilesAndNamesTheLimit) {
    EXPECT_EQ(skippedFilesMessage(0, 100 * kMiB), std::nullopt);
    // The limit is 104,857,600 bytes, so the message counts 1,048,576 bytes to the MB.
    EXPECT_EQ(skippedFilesMessage(1, 100 * kMiB), QStringLiteral("1 file skipped, over the 100.0 MB limit"));
    EXPECT_EQ(skippedFilesMessage(3, 100 * kMiB), QStringLiteral("3 files skipped, over the 100.0 MB limit"));
}

TEST(TagVocabulary, SuggestionsKeepVocabularyOrderAndLeaveOutChosenTags) {
    const QStringList vocabulary = {"2fa", "Zed", "alpha", "beta", "gamma"};
    // A chosen tag does not use up a place: "alpha" is passed over, "beta" takes the third slot
    // and "gamma" is cut off.
    EXPECT_EQ(tagSuggestions(vocabulary, {"alpha"}, 3), (QStringList{"2fa", "Zed", "beta"}));
    EXPECT_EQ(tagSuggestions(vocabulary, vocabulary, 3), QStringList{});
    QStringList tags = {"a"};
    // The result tells whether the list grew; an empty tag and a duplicate leave it as it was.
    EXPECT_FALSE(appendTag(tags, QString()));
    EXPECT_FALSE(appendTag(tags, QStringLiteral("a")));
    EXPECT_TRUE(appendTag(tags, QStringLiteral("b")));
    EXPECT_EQ(tags, (QStringList{"a", "b"}));
}

TEST(DialogGlyphs, EveryIconTheDialogsNameIsInTheIconFont) {
    QFile file(theme::iconFontResource());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QRawFont font(file.readAll(), 16);
    ASSERT_TRUE(font.isValid());
    using namespace DialogGlyphs;
    // The list is kept by hand, so a glyph added to DialogGlyphs is checked once it is named here
    // too.
    for (const widgets::Glyph glyph :
         {trash,  share,    openExternal, copy,        copyText,      alert,    check,   download, image,
          secret, longText, expand,       collapse,    eye,           eyeOff,   snippet, emptyBox, tickedBox,
          info,   remove,   undo,         attach,      lock,          tag,      search,  plus,     reminder,
          stepUp, stepDown, calendar,     customRange, previousMonth, nextMonth}) {
        SCOPED_TRACE(QString::number(glyph, 16).toStdString());
        // Converted from UCS-4 because a code point above U+FFFF takes two UTF-16 units, yet must
        // still give one glyph. Index 0 is the font's "missing glyph".
        const auto indexes = font.glyphIndexesForString(QString::fromUcs4(&glyph, 1));
        ASSERT_EQ(indexes.size(), 1);
        EXPECT_NE(indexes.first(), 0u) << "the icon would be drawn as nothing";
    }
}

} // namespace
} // namespace tesra::ui::dialogs::test
