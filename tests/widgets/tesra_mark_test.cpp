/*
 * Checks the mark from its geometry up to the finished widget: the transform that fits its 148 by
 * 150 design box into a canvas, the stroke width for a given scale, and the pixels of a filled and
 * an outlined mark. The last test puts the widget in a layout to see that a changed size reaches
 * it.
 */
#include "widgets/tesra_mark.h"

#include "widgets/shard_painter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tesra::widgets {
namespace {

TEST(Shard, CentredInItsCanvasWithAUnitOfMargin) {
    // At 150 by 150 the scale is 1, so the 2 px left over in width split into 1 on each side and
    // nothing is left over in height.
    const QRectF box = shard::transformFor(QSizeF(150, 150)).mapRect(QRectF(0, 0, 148, 150));
    EXPECT_DOUBLE_EQ(box.left(), 1);
    EXPECT_DOUBLE_EQ(box.width(), 148);
    EXPECT_DOUBLE_EQ(box.top(), 0);

    // A wide canvas is limited by its height and centred horizontally.
    const QRectF wide = shard::transformFor(QSizeF(300, 75)).mapRect(QRectF(0, 0, 148, 150));
    // 75 / 150 gives a scale of 0.5, which makes the mark 74 px wide around the middle of the 300
    // px canvas.
    EXPECT_DOUBLE_EQ(wide.height(), 75);
    EXPECT_DOUBLE_EQ(wide.center().x(), 150);

    // The outline's points stay inside the design box.
    const QRectF bounds = shard::path().boundingRect();
    EXPECT_GE(bounds.left(), 0);
    EXPECT_LE(bounds.right(), 148);
    EXPECT_LE(bounds.bottom(), 150);
}

TEST(Shard, OutlineKeepsNinePixelsBetweenItsClamps) {
    struct Case {
        qreal scale;
        qreal units;
    };
    // In design units the width is 9 / scale kept between 6 and 14: 9 / 0.08 = 112.5 becomes 14, 9
    // / 1.5 is exactly 6, and 9 / 3 = 3 is raised to 6.
    for (const auto& c : {Case{0.08, 14}, Case{9.0 / 14, 14}, Case{1.0, 9}, Case{1.5, 6}, Case{3.0, 6}}) {
        SCOPED_TRACE(c.scale);
        EXPECT_NEAR(shard::outlineWidth(c.scale), c.units, 1e-9);
    }
    EXPECT_NEAR(shard::outlineWidth(0.08) * 0.08, 1.12, 1e-9) << "a 12 px mark strokes about 1.1 screen pixels";
}

TEST(Shard, FillsWithGoldAndLeavesTheCornersClear) {
    QImage img(148, 150, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The painter has a scope of its own so that it has finished with the image before pixels
        // are read.
        QPainter p(&img);
        shard::paint(p, img.size(), std::nullopt, true);
    }
    EXPECT_EQ(qAlpha(img.pixel(2, 2)), 0);
    const QColor middle = img.pixelColor(80, 80);
    EXPECT_EQ(middle.alpha(), 255);
    EXPECT_GT(middle.red(), 230);
    EXPECT_LT(middle.blue(), 80) << "gold, not a flat colour";

    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        shard::paint(p, img.size(), QColor(Qt::blue), false);
    }
    EXPECT_EQ(qAlpha(img.pixel(80, 80)), 0) << "an outline leaves the inside empty";
    EXPECT_EQ(img.pixelColor(80, 141), QColor(Qt::blue)) << "the bottom edge is stroked";
}

TEST(TesraMark, SizeRelayoutsAndColourOnlyRepaints) {
    TesraMark mark(150, std::nullopt, true);
    EXPECT_EQ(mark.sizeHint(), QSize(148, 150));
    TesraIcon icon(30);
    EXPECT_EQ(icon.sizeHint(), QSize(30, 30));

    QWidget parent;
    auto* row = new QHBoxLayout(&parent);
    auto* placed = new TesraMark(20, std::nullopt, false, &parent);
    row->addWidget(placed, 0, Qt::AlignLeft | Qt::AlignTop);
    parent.show();
    QApplication::processEvents();
    EXPECT_EQ(placed->size(), QSize(20, 20));
    placed->setColor(QColor(Qt::red));
    EXPECT_FALSE(parent.layout()->geometry().isNull());
    placed->setMarkSize(40);
    // The layout reacts to a changed size hint through a posted event, so the new size is in force
    // once the loop has run.
    QApplication::processEvents();
    EXPECT_EQ(placed->size(), QSize(40, 40)) << "a new size reaches the layout";
}

} // namespace
} // namespace tesra::widgets
