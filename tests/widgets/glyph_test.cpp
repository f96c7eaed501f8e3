/*
 * Checks the glyph constants and paintGlyph() against the icon font itself. iconFont() loads the
 * embedded font, nameAt() goes from code point to glyph index to the name stored in the font, and
 * paint() renders a glyph and records where its ink fell. The tests compare those names with the
 * expected ones and the ink with the font's own outline.
 */
#include "widgets/glyph.h"

#include "theme/embedded_fonts.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QtEndian>

#include <gtest/gtest.h>

namespace tesra::widgets {
namespace {

// An unreadable resource gives an invalid font, which callers can detect with isValid(). Hinting
// is off so that outlines are not bent to the pixel grid and scale evenly.
QRawFont iconFont(qreal pixelSize) {
    QFile file(theme::iconFontResource());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QRawFont(file.readAll(), pixelSize, QFont::PreferNoHinting);
}

// Glyph names from the font's "post" table (version 2.0): the icon set names each glyph after its icon.
QString glyphName(const QRawFont& font, quint32 index) {
    const QByteArray post = font.fontTable("post");
    const auto* data = reinterpret_cast<const uchar*>(post.constData());
    // The size is tested first, so the version is not read from a missing or short table. The
    // fixed header takes 32 bytes and the glyph count two more, hence 34.
    if (post.size() < 34 || qFromBigEndian<quint32>(data) != 0x00020000) return {};
    const quint16 count = qFromBigEndian<quint16>(data + 32);
    if (index >= count || post.size() < 34 + 2 * count) return {};
    const quint16 nameIndex = qFromBigEndian<quint16>(data + 34 + 2 * index);
    if (nameIndex < 258) return {}; // a standard Macintosh name, never an icon
    // Names follow the index array as length-prefixed strings without offsets, so the earlier ones
    // must be stepped over. With 10 glyphs they start at 34 + 20 = 54; name index 260 skips two of
    // them, and a name of 4 letters moves the position by 5.
    qsizetype at = 34 + 2 * count;
    for (int skip = nameIndex - 258; skip > 0 && at < post.size(); --skip)
        at += 1 + data[at];
    // The length byte has to lie inside the table before it is read, and then the text it
    // announces has to fit as well.
    if (at >= post.size() || at + 1 + data[at] > post.size()) return {};
    return QString::fromLatin1(post.constData() + at + 1, data[at]);
}

QString nameAt(const QRawFont& font, Glyph glyph) {
    const auto indexes = font.glyphIndexesForString(QString::fromUcs4(&glyph, 1));
    // Index 0 is the font's slot for missing glyphs, so it gives an empty name instead of the name
    // of that slot.
    return indexes.size() == 1 && indexes.first() != 0 ? glyphName(font, indexes.first()) : QString();
}

TEST(Glyphs, NamedCodePointsAreTheIconsOfThoseNames) {
    const QRawFont font = iconFont(16);
    ASSERT_TRUE(font.isValid());
    // The font names a few icons by their former names (check-circle-2 is today's circle-check).
    const QList<std::pair<Glyph, const char*>> cases = {
        {Glyphs::back, "chevron-left"},
        {Glyphs::chevronRight, "chevron-right"},
        {Glyphs::check, "check"},
        {Glyphs::circleCheck, "check-circle-2"},
        {Glyphs::close, "x"},
        {Glyphs::warning, "alert-triangle"},
        {Glyphs::info, "info"},
        {Glyphs::gem, "gem"},
        {Glyphs::trash, "trash-2"},
        {Glyphs::eye, "eye"},
        {Glyphs::eyeOff, "eye-off"},
        {Glyphs::lock, "lock"},
        {Glyphs::key, "key-round"},
        {Glyphs::phone, "phone"},
        {Glyphs::smartphone, "smartphone"},
        {Glyphs::image, "image"},
        {Glyphs::layers, "layers-3"},
        {Glyphs::file, "file"},
        {Glyphs::paperclip, "paperclip"},
        {Glyphs::tickedBox, "check-square"},
    };
    for (const auto& [glyph, name] : cases)
        EXPECT_EQ(nameAt(font, glyph), QLatin1String(name)) << "U+" << std::hex << std::uppercase << quint32(glyph);
}

// Where paintGlyph put ink: the bounding box of every pixel with any coverage.
struct Ink {
    QImage image;
    QRect box;
};

Ink paint(Glyph glyph, qreal size, const QRectF& box, const QSize& canvas) {
    // The box starts as a null rectangle, and uniting that with a pixel gives just the pixel. A
    // canvas without ink therefore leaves it empty.
    Ink ink{QImage(canvas, QImage::Format_ARGB32_Premultiplied), {}};
    ink.image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read and the image is returned.
        QPainter p(&ink.image);
        paintGlyph(p, box, glyph, size, Qt::black);
    }
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qAlpha(ink.image.pixel(x, y)) > 0) ink.box |= QRect(x, y, 1, 1);
    return ink;
}

TEST(PaintGlyph, DrawsTheIconFontOutlineOnTheEmSquareCentredInTheBox) {
    constexpr qreal kSize = 24;
    const QRawFont font = iconFont(kSize);
    const QRectF box(0, 0, 40, 40); // the em square lands on (8, 8)-(32, 32), baseline at 32
    QList<QImage> pictures;
    for (Glyph glyph : {Glyphs::eye, Glyphs::eyeOff, Glyphs::lock, Glyphs::key}) {
        SCOPED_TRACE(quint32(glyph));
        const auto indexes = font.glyphIndexesForString(QString::fromUcs4(&glyph, 1));
        ASSERT_EQ(indexes.size(), 1);
        // The font's outline has its origin on the baseline. The shift centres it in the box: (40
        // - 24) / 2 = 8 across, and 8 + 24 = 32 down.
        const QRectF outline = font.pathForGlyph(indexes.first()).boundingRect().translated(8, 32);
        const Ink ink = paint(glyph, kSize, box, QSize(40, 40));
        ASSERT_FALSE(ink.box.isEmpty());
        // Antialiasing may touch one more pixel on each side, never more.
        EXPECT_NEAR(ink.box.left(), outline.left(), 1);
        // QRect::right() is the last column inside the box, so 1 is added to compare it with the
        // true edge that QRectF reports.
        EXPECT_NEAR(ink.box.right() + 1, outline.right(), 1);
        EXPECT_NEAR(ink.box.top(), outline.top(), 1);
        EXPECT_NEAR(ink.box.bottom() + 1, outline.bottom(), 1);
        // Each picture is compared with those before it, so the four glyphs are checked in all 6
        // pairs.
        for (const QImage& other : pictures)
            EXPECT_NE(ink.image, other) << "two icons drew the same picture";
        pictures << ink.image;
    }
}

TEST(PaintGlyph, ScalesWithTheSizeAndDrawsNothingForACodePointTheFontLacks) {
    const Ink small = paint(Glyphs::lock, 12, QRectF(0, 0, 40, 40), QSize(40, 40));
    const Ink large = paint(Glyphs::lock, 36, QRectF(0, 0, 40, 40), QSize(40, 40));
    // Going from 12 to 36 triples the size, and with it a rounding error of one pixel in the small
    // width, hence the tolerance of 3.
    EXPECT_NEAR(large.box.width(), 3 * small.box.width(), 3);
    EXPECT_NEAR(large.box.center().x(), small.box.center().x(), 1.5);

    constexpr Glyph missing = 0xF8FF;
    // A blank picture proves something only if the font really lacks this code point, so that is
    // established first.
    ASSERT_FALSE(iconFont(16).supportsCharacter(missing));
    EXPECT_TRUE(paint(missing, 16, QRectF(0, 0, 24, 24), QSize(24, 24)).box.isEmpty());
}

} // namespace
} // namespace tesra::widgets
