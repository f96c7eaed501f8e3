/*
 * Pins down how an AI result is folded into a stored item. The merge tests follow tags, title and
 * content through mergeAiRecord; the rest take single rules: when a title counts as a placeholder,
 * which text wins after extraction, and how a title is made from extracted text. The item's kind
 * decides many of the cases, so similar input is run as photo, file and string to show where they
 * part.
 */
#include "models/ai_merge.h"

#include <gtest/gtest.h>

using namespace tesra::models;

TEST(MergeAiRecord, AddsNewTagsSkippingPresentAndSuppressedOnes) {
    const Tesra item{.uid = QStringLiteral("u"), .tags = {QStringLiteral("Invoice"), QStringLiteral("pdf")}};
    const AiRecord record{.uid = QStringLiteral("u"),
                          .tags = {QStringLiteral("invoice"), QStringLiteral("Receipt"), QStringLiteral("tax"),
                                   QStringLiteral("receipt")}};
    // Tags already on the item are matched without regard to case, so "invoice" is dropped because
    // of "Invoice"; "tax" is dropped by the suppressed list. New tags that differ from each other
    // in case alone both get in, after the item's own tags and in record order.
    EXPECT_EQ(mergeAiRecord(item, record, {QStringLiteral("tax")}).tags,
              (QStringList{QStringLiteral("Invoice"), QStringLiteral("pdf"), QStringLiteral("Receipt"),
                           QStringLiteral("receipt")}));
}

TEST(MergeAiRecord, TitlesByKind) {
    const AiRecord record{.uid = QStringLiteral("u"),
                          .title = QStringLiteral("  Sunset at the beach "),
                          .aiText = QStringLiteral(" read text ")};
    // "Shared image" is a placeholder for a photo, so the record's title replaces it, trimmed. The
    // photo has no content, so the trimmed AI text fills it.
    Tesra photo{.uid = QStringLiteral("u"), .kind = Kind::photo, .title = QStringLiteral("Shared image")};
    AiMerge merged = mergeAiRecord(photo, record, {});
    EXPECT_EQ(merged.title, QStringLiteral("Sunset at the beach"));
    EXPECT_EQ(merged.content, QStringLiteral("read text"));

    // The same title on a file stays, and a file without a title stays without one: the record's
    // title is not used here.
    Tesra file{.uid = QStringLiteral("u"), .kind = Kind::file, .title = QStringLiteral("Shared image")};
    EXPECT_EQ(mergeAiRecord(file, record, {}).title, QStringLiteral("Shared image"));
    file.title.reset();
    EXPECT_EQ(mergeAiRecord(file, record, {}).title, std::nullopt);

    photo.title = QStringLiteral("My holiday");
    EXPECT_EQ(mergeAiRecord(photo, record, {}).title, QStringLiteral("My holiday"));
    // A string item without a title does take the record's title, unlike the file above, while its
    // own content is kept over the AI text.
    const Tesra text{.uid = QStringLiteral("u"), .kind = Kind::string, .content = QStringLiteral("body")};
    EXPECT_EQ(mergeAiRecord(text, record, {}).title, QStringLiteral("Sunset at the beach"));
    EXPECT_EQ(mergeAiRecord(text, record, {}).content, QStringLiteral("body"));
}

TEST(PlaceholderTitle, OnlyPhotosHavePlaceholders) {
    const std::optional<QString> content = QStringLiteral("12 34\nTotal due today\n");
    // The padding shows that the file name is trimmed before it is compared with the title.
    const std::optional<QString> filename = QStringLiteral(" IMG_1.png ");
    // A photo title is replaceable when it is absent, blank, the stock text, the file name, or the
    // title derived from the content. Here that is "Total due today", because "12 34" has no
    // letters.
    const struct {
        std::optional<QString> title;
        Kind kind;
        bool want;
    } cases[] = {
        {std::nullopt, Kind::photo, true},
        {QStringLiteral("  "), Kind::photo, true},
        {QStringLiteral("Shared image"), Kind::photo, true},
        {QStringLiteral("IMG_1.png"), Kind::photo, true},
        {QStringLiteral(" Total due today "), Kind::photo, true},
        {QStringLiteral("Receipt"), Kind::photo, false},
        {QStringLiteral("Shared image"), Kind::string, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(isPlaceholderTitle(content, filename, c.kind, c.title), c.want);
    }
}

TEST(ContentAfterExtract, ByKind) {
    const std::optional<QString> extracted = QStringLiteral("  found  ");
    // String content stays as it is. A photo takes the new text unless that text is blank. A file
    // takes it when its own content is blank, and otherwise keeps "doc".
    EXPECT_EQ(contentAfterExtract(QStringLiteral("mine"), Kind::string, extracted), QStringLiteral("mine"));
    EXPECT_EQ(contentAfterExtract(QStringLiteral("old"), Kind::photo, extracted), QStringLiteral("found"));
    EXPECT_EQ(contentAfterExtract(QStringLiteral("old"), Kind::photo, QStringLiteral(" ")), QStringLiteral("old"));
    EXPECT_EQ(contentAfterExtract(QStringLiteral(" "), Kind::file, extracted), QStringLiteral("found"));
    EXPECT_EQ(contentAfterExtract(std::nullopt, Kind::file, std::nullopt), std::nullopt);
    // With nothing useful on either side the old value comes back unchanged, blank as it is,
    // rather than trimmed or cleared.
    EXPECT_EQ(contentAfterExtract(QStringLiteral(" "), Kind::file, QStringLiteral("")), QStringLiteral(" "));
    EXPECT_EQ(contentAfterExtract(QStringLiteral("doc"), Kind::file, extracted), QStringLiteral("doc"));
}

TEST(TitleFromExtractedText, FirstWordyLineCutAtAWordEnd) {
    // 100 characters with the one space at index 20. Cutting there would leave too little, so the
    // text is cut hard at 60 and the ellipsis is added on top.
    const QString hundred = QString(20, u'a') + u' ' + QString(79, u'b');
    // 68 characters: position 60 falls inside "running", so the cut moves back to the space at
    // index 56.
    const QString words = QStringLiteral("The quick brown fox jumps over the lazy dog and keeps on running far");
    const struct {
        const char* name;
        std::optional<QString> text;
        std::optional<QString> want;
    } cases[] = {
        {"none", std::nullopt, std::nullopt},
        {"skips digits and one-letter lines", QStringLiteral("12 34\nx\n  Hello   there \nnext"),
         QStringLiteral("Hello there")},
        {"space at 20 is too early to cut at", hundred, hundred.left(60) + QChar(0x2026)},
        {"cut at the last space after 30", words,
         QStringLiteral("The quick brown fox jumps over the lazy dog and keeps on") + QChar(0x2026)},
        {"exactly 60", QString(60, u'z'), QString(60, u'z')},
        {"no qualifying line", QStringLiteral("1\n\n 2 3 "), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titleFromExtractedText(c.text), c.want);
    }
}
