/*
 * Checks how tags, type labels and file names are turned into glyphs. The first tests cover the
 * lookups: one icon picked from a list of tags, the icon of a single tag, and the icon of a file
 * name. The last one walks the tables behind them, so that an entry added to one table but
 * forgotten in another fails here.
 */
#include "ui/icons/file_icons.h"

#include <QSet>

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

TEST(PrimaryTagIcon, TheMostTellingTagWins) {
    struct Case {
        const char* name;
        QStringList tags;
        std::optional<Glyph> want;
    };
    // The expected glyphs show which tag won. Video with Audio gives 0xE1A5, the icon of the first
    // label, while Video with Photo gives 0xE064, so there the ranked second label won.
    const QList<Case> cases{
        {"a listed rank beats a later one", {"code", "url"}, 0xE102},
        {"two unlisted type labels keep their order", {"Video", "Audio"}, 0xE1A5},
        {"a type label whose lower case is ranked", {"Video", "Photo"}, 0xE064},
        {"rank ignores case", {"code", "URL"}, 0xE102},
        {"a tag without an icon never takes part", {"work"}, std::nullopt},
        {"an unranked tag with an icon comes after every ranked one", {"crypto", "screenshot"}, 0xE11D},
        {"an unranked tag alone", {"work", "crypto"}, 0xE05B},
        {"on equal rank the earlier tag wins", {"xml", "html"}, 0xE093},
        {"a lower-case type label is looked up as a tag", {"pdf"}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(primaryTagIcon(c.tags), c.want);
    }
}

TEST(TagIconFor, TypeLabelsMatchExactlyAndTagsIgnoringCase) {
    EXPECT_EQ(tagIconFor(QStringLiteral("PDF")), Glyph(0xE0CC));
    EXPECT_EQ(tagIconFor(QStringLiteral("pdf")), std::nullopt);
    EXPECT_EQ(tagIconFor(QStringLiteral("Email")), Glyph(0xE10F)) << "the type label comes before the tag";
    // EMAIL misses the type label Email, which must match exactly, and falls through to the tag,
    // where case does not count. That is why the two spellings give different glyphs.
    EXPECT_EQ(tagIconFor(QStringLiteral("EMAIL")), Glyph(0xE04E));
    EXPECT_EQ(tagIconFor(QStringLiteral("Secret")), Glyph(0xE10B));
}

TEST(FileIconFor, TheTypeOfTheNameElseTheGenericFile) {
    EXPECT_EQ(fileIconFor(QStringLiteral("q3-forecast.xlsx")), Glyph(0xE326));
    EXPECT_EQ(fileIconFor(QStringLiteral("Report.PDF")), Glyph(0xE0CC));
    // An unknown extension, a name without one and no name at all end in the same generic icon.
    EXPECT_EQ(fileIconFor(QStringLiteral("notes.zzzunknown")), ItemGlyphs::file);
    EXPECT_EQ(fileIconFor(QStringLiteral("README")), ItemGlyphs::file);
    EXPECT_EQ(fileIconFor(std::nullopt), ItemGlyphs::file);
}

TEST(IconTables, EveryRankedTagHasAnIconAndEachKeyIsListedOnce) {
    QSet<QString> tagKeys;
    for (const auto& [tag, glyph] : tagIcons()) {
        // Tags are matched ignoring case, so the table keeps its keys in lower case.
        EXPECT_EQ(tag, tag.toLower());
        EXPECT_FALSE(tagKeys.contains(tag)) << qPrintable(tag);
        tagKeys.insert(tag);
    }
    QSet<QString> ranked;
    for (const QString& tag : iconRankList()) {
        EXPECT_TRUE(tagKeys.contains(tag)) << qPrintable(tag) << " is ranked but has no icon";
        EXPECT_FALSE(ranked.contains(tag)) << qPrintable(tag);
        ranked.insert(tag);
    }
    // The one tag allowed to have an icon without a rank. Another tag given an icon must also be
    // ranked, or this fails.
    EXPECT_EQ(tagKeys - ranked, QSet<QString>{QStringLiteral("crypto")});
    QSet<QString> typeKeys;
    for (const auto& [label, glyph] : typeIcons()) {
        EXPECT_FALSE(typeKeys.contains(label)) << qPrintable(label);
        typeKeys.insert(label);
    }
}

} // namespace
} // namespace tesra::ui
