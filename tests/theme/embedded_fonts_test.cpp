#include "theme/embedded_fonts.h"

#include "theme/tesra_theme.h"

#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace tesra::theme {
namespace {

QByteArray resourceBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TextStyle styleOf(const QString& family, int weight) {
    if (family == kHeadlineFamily) return TesraTheme::headline(Qt::black, 15, std::nullopt, std::nullopt, weight);
    return TesraTheme::sans(13, std::nullopt, std::nullopt, weight);
}

// The first name of each style's list is its own family name; what matters is the face Qt actually picks.
TEST(EmbeddedFonts, TextStylesResolveToTheEmbeddedFileOfTheirWeight) {
    int checked = 0;
    for (const auto& embedded : embeddedFonts()) {
        if (embedded.family == kIconFamily) continue;
        SCOPED_TRACE(qPrintable(embedded.resource));
        const QFont font = styleOf(embedded.family, embedded.weight).font();
        EXPECT_EQ(QFontInfo(font).family(), embedded.family);
        const QRawFont resolved = QRawFont::fromFont(font);
        const QRawFont file(resourceBytes(embedded.resource), 13);
        ASSERT_TRUE(file.isValid());
        EXPECT_EQ(resolved.weight(), embedded.weight);
        // The naming table differs between every file of the set, so equal tables mean the same file.
        EXPECT_EQ(resolved.fontTable("name"), file.fontTable("name"));
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(EmbeddedFonts, ExtendedLatinLettersComeFromTheTextFacesThemselves) {
    for (const auto& family : {kSansFamily, kHeadlineFamily}) {
        SCOPED_TRACE(qPrintable(family));
        QTextLayout layout(QStringLiteral("ł ő ž Ł Ő Ž"), styleOf(family, 400).font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const auto runs = layout.glyphRuns();
        ASSERT_FALSE(runs.isEmpty());
        for (const auto& run : runs) {
            // A letter the face lacks would come from a fallback face in a run of its own.
            EXPECT_EQ(run.rawFont().familyName(), family);
            for (quint32 index : run.glyphIndexes())
                EXPECT_NE(index, 0u) << "no glyph";
        }
    }
}

} // namespace
} // namespace tesra::theme
