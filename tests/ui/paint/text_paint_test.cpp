/*
 * Tests text layout and drawing with real theme fonts, comparing the resulting lines, widths and
 * painted pixels. Wrapped text is held to two lines and a single run to a width, and both mark a
 * cut with an ellipsis.
 */
#include "ui/paint/text_paint.h"

#include "theme/tesra_theme.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

const QChar kEllipsis(0x2026);

TEST(WrappedText, WrapsIntoTheLinesItMayUseAndEndsEarlyWithAnEllipsisWhenTextIsLeft) {
    const MeasuredFont font(theme::TesraTheme::sans(13).font());
    const qreal width = 200;
    struct Case {
        const char* name;
        QString text;
        int lines;
        bool ellipsis;
    };
    const QString word = QStringLiteral("word ");
    // An ellipsis is expected just where text is left over: "first\nsecond" fills both lines
    // exactly, while a third line has to be cut.
    const QList<Case> cases{
        {"fits on one line", QStringLiteral("Short title"), 1, false},
        {"wraps onto the second line", word.repeated(8).trimmed(), 2, false},
        {"more than two lines", word.repeated(40).trimmed(), 2, true},
        {"one word too long for a line breaks anywhere", QString(400, u'w'), 2, true},
        {"a line break is kept", QStringLiteral("first\nsecond"), 2, false},
        {"text after the last line's break", QStringLiteral("first\nsecond\nthird"), 2, true},
        {"a very long note is cut, not shaped whole", word.repeated(5000), 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WrappedText text(c.text, font, width, 2, 18);
        ASSERT_EQ(text.lines().size(), c.lines);
        EXPECT_EQ(text.lines().last().endsWith(kEllipsis), c.ellipsis);
        // Height counts the lines in use, not the two allowed: 18 for one, 36 for two.
        EXPECT_EQ(text.height(), 18.0 * c.lines);
        // The extra pixel allows for rounding in the measured width.
        for (const QString& line : text.lines())
            EXPECT_LE(font.width(line), width + 1) << qPrintable(line);
    }
    EXPECT_EQ(WrappedText(QStringLiteral("first\nsecond"), font, width, 2, 18).lines(),
              (QStringList{"first", "second"}));
    EXPECT_TRUE(WrappedText(QString(), font, width, 2, 18).lines().isEmpty());
}

TEST(TextRun, IsCutToItsWidthAndDrawsWhereItIsPut) {
    const MeasuredFont font(theme::TesraTheme::mono(10.5).font());
    const TextRun whole(QStringLiteral("MacBook Pro \u00b7 2m"), font);
    EXPECT_EQ(whole.text(), QStringLiteral("MacBook Pro \u00b7 2m"));
    const TextRun cut(QStringLiteral("MacBook Pro \u00b7 2m"), font, whole.width() / 2);
    EXPECT_TRUE(cut.text().endsWith(kEllipsis));
    EXPECT_LE(cut.width(), whole.width() / 2);

    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&image);
        whole.draw(p, QRectF(100, 0, 100, 40), Qt::black);
    }
    // Reports whether a column from left up to but not including right holds a dark pixel, so the
    // two halves do not overlap at 100.
    auto inkIn = [&](int left, int right) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = left; x < right; ++x)
                if (qGray(image.pixel(x, y)) < 128) return true;
        return false;
    };
    EXPECT_FALSE(inkIn(0, 100));
    EXPECT_TRUE(inkIn(100, 200));
}

} // namespace
} // namespace tesra::ui
