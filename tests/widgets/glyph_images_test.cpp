/*
 * Paints one glyph repeatedly into small images and compares the pixels, to show that colour and
 * position stay right when the painter is moved or scaled. painted() runs a callback on a white
 * canvas and inkBox() finds the rectangle of changed pixels. The red picture is the reference for
 * the later ones.
 */
#include "widgets/glyph.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace tesra::widgets {
namespace {

// The bounding box of the pixels that are not the background.
std::optional<QRect> inkBox(const QImage& image) {
    // Stays empty for a blank image, so callers have to check the result before they read a
    // rectangle from it.
    std::optional<QRect> box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                box = box ? box->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
    return box;
}

QImage painted(const std::function<void(QPainter&)>& paint) {
    // This format has no transparency, so untouched pixels compare equal to the opaque white in
    // inkBox().
    QImage image(80, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paint(p);
    return image;
}

TEST(PaintGlyph, RepeatedGlyphsKeepTheirColourAndPlaceWhateverThePainterIsMovedBy) {
    const Glyph trash = Glyphs::trash;
    const QImage red = painted([&](QPainter& p) { paintGlyph(p, QRectF(10, 10, 20, 20), trash, 20, Qt::red); });
    const QImage blue = painted([&](QPainter& p) { paintGlyph(p, QRectF(10, 10, 20, 20), trash, 20, Qt::blue); });
    const auto redBox = inkBox(red);
    ASSERT_TRUE(redBox);
    EXPECT_EQ(inkBox(blue), redBox) << "the same glyph lands on the same pixels";
    // Measures how far a channel drops from white at its darkest pixel. Full blue ink takes red
    // from 255 to 0, a result of 255, and leaves the blue channel at 255, a result of 0.
    auto strongest = [](const QImage& image, auto channel) {
        int best = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, 255 - channel(image.pixel(x, y)));
        return best;
    };
    EXPECT_GT(strongest(blue, [](QRgb c) { return qRed(c); }), 200) << "blue ink, not the red picture drawn first";
    EXPECT_EQ(strongest(blue, [](QRgb c) { return qBlue(c); }), 0);

    // A painter moved by whole or fractional pixels draws the glyph moved with it, within a pixel.
    for (const QPointF offset : {QPointF(17, 23), QPointF(17.4, 23.6)}) {
        const QImage moved = painted([&](QPainter& p) {
            p.translate(offset);
            paintGlyph(p, QRectF(10, 10, 20, 20), trash, 20, Qt::red);
        });
        const auto box = inkBox(moved);
        ASSERT_TRUE(box);
        // If the red box starts at 12, an offset of 17.4 asks for 29.4, so a left edge of 29 or 30
        // passes.
        EXPECT_LE(std::abs(box->left() - (redBox->left() + offset.x())), 1.0);
        EXPECT_LE(std::abs(box->top() - (redBox->top() + offset.y())), 1.0);
    }

    // A scaled painter draws the outline itself, twice the size.
    const QImage scaled = painted([&](QPainter& p) {
        // The box becomes (20, 20)-(60, 60) in image pixels, which still fits the 80 pixel canvas.
        p.scale(2, 2);
        paintGlyph(p, QRectF(10, 10, 20, 20), trash, 20, Qt::red);
    });
    const auto big = inkBox(scaled);
    ASSERT_TRUE(big);
    EXPECT_NEAR(big->width(), 2 * redBox->width(), 2);
}

} // namespace
} // namespace tesra::widgets
