#include "data/repo/enrich/analysis_merge.h"

#include "data/tagging/heuristic_tags.h"
#include "models/files/file_type.h"
#include "models/white_space.h"

#include <gtest/gtest.h>

namespace tesra::repo {
namespace {

using models::Kind;

models::Tesra itemOf(Kind kind, QStringList tags = {}, std::optional<QString> filename = std::nullopt) {
    models::Tesra item;
    item.uid = QStringLiteral("u");
    item.kind = kind;
    item.tags = std::move(tags);
    item.filename = std::move(filename);
    item.content = kind == Kind::string ? std::optional<QString>(QStringLiteral("hello")) : std::nullopt;
    return item;
}

TEST(AnalysisMerge, TagsFollowTheRulesOfEachKind) {
    const QStringList pdfChips = files::fileTypeChips(QStringLiteral("report.pdf"));
    ASSERT_FALSE(pdfChips.isEmpty());
    struct Case {
        const char* name;
        models::Tesra item;
        QStringList answerTags;
        QStringList labelTags;
        QStringList suppressed;
        bool maskSecrets;
        QStringList aiTags;
        QStringList tags;
    };
    const Case cases[] = {
        {"a photo takes no format tags",
         itemOf(Kind::photo),
         {"code", "json", "markdown", "beach"},
         {},
         {},
         true,
         {"beach"},
         {"beach"}},
        {"a text keeps them",
         itemOf(Kind::string),
         {"code", "json", "file"},
         {},
         {},
         true,
         {"code", "json", "file"},
         {"code", "json", "file"}},
        {"a file takes no file words and its chips once",
         itemOf(Kind::file, {}, QStringLiteral("report.pdf")),
         {"file", "archive", "binary", pdfChips.first().toUpper(), "invoice"},
         {},
         {},
         true,
         {pdfChips.first().toUpper(), "invoice"},
         pdfChips + QStringList{"invoice"}},
        {"secret while masking",
         itemOf(Kind::photo),
         {"secret", "cat"},
         {},
         {},
         true,
         {"secret", "cat"},
         {"secret", "cat"}},
        {"no secret without masking", itemOf(Kind::photo), {"secret", "cat"}, {}, {}, false, {"cat"}, {"cat"}},
        {"suppressed tags stay away in any case",
         itemOf(Kind::string, {"url"}),
         {"Travel", "food"},
         {"Beach"},
         {"travel", "BEACH"},
         true,
         {"Beach", "Travel", "food"},
         {"url", "food"}},
        {"label tags first, the first spelling wins",
         itemOf(Kind::string, {"CAT"}),
         {"cat", "dog", "DOG"},
         {"Cat"},
         {},
         true,
         {"Cat", "dog"},
         {"CAT", "dog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ai::KestleResult answer;
        answer.tags = c.answerTags;
        const AnalysisMerge merge = mergeAnalysis(c.item, answer, c.labelTags, c.suppressed, c.maskSecrets);
        EXPECT_EQ(merge.aiTags, c.aiTags);
        EXPECT_EQ(merge.tags, c.tags);
    }
}

TEST(AnalysisMerge, TextReadFromAPhotoBecomesContentTitleAndDetectorTags) {
    const QString read = QStringLiteral("  Boarding pass\nGate 12 at 10:45 on 2024-05-01\nTotal $12.50  ");
    models::Tesra photo = itemOf(Kind::photo, {"screenshot"});
    photo.preview = QStringLiteral("old preview");
    ai::KestleResult answer;
    answer.extractedText = read;
    answer.preview = QStringLiteral("  a small preview ");
    answer.caption = QStringLiteral("   ");

    const AnalysisMerge merge = mergeAnalysis(photo, answer, {}, {}, true);
    EXPECT_EQ(merge.content, models::trimWhite(read));
    EXPECT_EQ(merge.extractedText, models::trimWhite(read));
    EXPECT_EQ(merge.preview, QStringLiteral("a small preview"));
    EXPECT_EQ(merge.caption, QStringLiteral("Boarding pass")) << "a blank caption falls back to the text's first line";
    EXPECT_EQ(merge.title, QStringLiteral("Boarding pass"));
    EXPECT_EQ(merge.tags, (QStringList{"screenshot", "receipt"})) << "the detectors read the extracted text";
    EXPECT_TRUE(merge.changes(photo));

    // The user's own title stays; the caption still goes to the AI record.
    photo.title = QStringLiteral("My trip");
    answer.caption = QStringLiteral("A gate at an airport");
    const AnalysisMerge titled = mergeAnalysis(photo, answer, {}, {}, true);
    EXPECT_EQ(titled.title, QStringLiteral("My trip"));
    EXPECT_EQ(titled.caption, QStringLiteral("A gate at an airport"));
}

TEST(AnalysisMerge, TextsAndFilesKeepWhatTheyShow) {
    ai::KestleResult answer;
    answer.extractedText = QStringLiteral("read from the document");
    answer.preview = QStringLiteral("sidecar preview");
    answer.caption = QStringLiteral("A greeting");

    const models::Tesra text = itemOf(Kind::string);
    const AnalysisMerge forText = mergeAnalysis(text, answer, {}, {}, true);
    EXPECT_EQ(forText.content, text.content);
    EXPECT_EQ(forText.preview, text.preview);
    EXPECT_EQ(forText.extractedText, std::nullopt) << "a text item's own text is not extracted text";
    EXPECT_EQ(forText.title, QStringLiteral("A greeting"));

    models::Tesra file = itemOf(Kind::file, {}, QStringLiteral("notes.bin"));
    file.preview = QStringLiteral("notes.bin");
    const AnalysisMerge forFile = mergeAnalysis(file, answer, {}, {}, true);
    EXPECT_EQ(forFile.content, QStringLiteral("read from the document"));
    EXPECT_EQ(forFile.preview, QStringLiteral("notes.bin"));
    EXPECT_EQ(forFile.title, std::nullopt) << "only photos and texts take a caption as title";

    answer.extractedText = QStringLiteral("  ");
    EXPECT_EQ(mergeAnalysis(file, answer, {}, {}, true).content, std::nullopt);
}

TEST(AnalysisMerge, EmbedDocumentAndExtractedTextTags) {
    models::Tesra text = itemOf(Kind::string);
    text.title = QStringLiteral("Title");
    text.note = QStringLiteral("   ");
    text.content = QStringLiteral(" body ");
    EXPECT_EQ(embedDocFor(text), QStringLiteral("Title\n body "));
    text.title.reset();
    text.content = QStringLiteral("\n\t");
    EXPECT_EQ(embedDocFor(text), QString());

    models::Tesra photo = itemOf(Kind::photo);
    photo.content = QStringLiteral("  seen text  ");
    photo.title = QStringLiteral("ignored");
    EXPECT_EQ(embedDocFor(photo), QStringLiteral("seen text"));

    const QString token =
        QStringLiteral("```js\nconst key = 1;\n```\n-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----");
    const QStringList all = tagging::detectTags(token);
    ASSERT_TRUE(all.contains(u"secret"));
    EXPECT_TRUE(extractedTextTags(token, true).contains(u"secret"));
    EXPECT_FALSE(extractedTextTags(token, false).contains(u"secret"));
    for (const char* format : {"code", "json", "markdown"})
        EXPECT_FALSE(extractedTextTags(token, true).contains(QLatin1String(format)));
}

} // namespace
} // namespace tesra::repo
