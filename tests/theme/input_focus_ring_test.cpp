/*
 * Renders real line edits into images and reads single pixels to check the outline drawn around a
 * focused input. One test pictures the same field without and with focus under the light and the
 * dark colours, then compares the two; the other checks that an excluded field shows no accent at
 * its edge. Each picture is taken only after the expected widget has gained focus, since the
 * comparison depends on that order.
 */
#include "theme/input_focus_ring.h"

#include "theme/tesra_theme.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tesra::theme {
namespace {

// The largest difference in any one channel, alpha ignored: (10, 20, 30) against (12, 50, 30)
// gives 30.
int channelDistance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST(InputFocusRing, FocusDrawsAOneAndAHalfPixelAccentOutlineAndLeavesTheTextInPlace) {
    for (const auto* set : {&TesraColors::light(), &TesraColors::dark()}) {
        SCOPED_TRACE(set->isDark ? "dark" : "light");
        QWidget root;
        new TesraTheme(&root, *set);
        auto* column = new QVBoxLayout(&root);
        // Read-only, so no blinking cursor differs between the two pictures.
        auto* field = new QLineEdit(QStringLiteral("Tesra keeps it"), &root);
        field->setReadOnly(true);
        auto* other = new QLineEdit(&root);
        column->addWidget(field);
        column->addWidget(other);
        root.resize(260, 120);
        root.show();
        QApplication::setActiveWindow(&root);
        // Focus is parked on the second field so that the first picture shows the first one at
        // rest.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        const QImage rest = field->grab().toImage();

        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QImage focused = field->grab().toImage();
        ASSERT_EQ(rest.size(), focused.size());

        // Inside the outline and clear of its rounded corners, focus changes nothing: the text did not move.
        const QRect all(QPoint(0, 0), rest.size());
        const int edge = 2, corner = int(InputFocusRing::kRadius);
        // The two rectangles form a cross: each trims 2 px on one pair of sides and the corner
        // radius on the other, so together they leave out just the rim and the four corner
        // squares.
        for (const QRect& inside :
             {all.adjusted(edge, corner, -edge, -corner), all.adjusted(corner, edge, -corner, -edge)})
            EXPECT_EQ(rest.copy(inside), focused.copy(inside));

        // Along the straight left edge: a full accent pixel, a half-covered one, then the field's fill.
        const int y = focused.height() / 2;
        EXPECT_LE(channelDistance(focused.pixelColor(0, y), set->accent), 12);
        const QColor half = focused.pixelColor(1, y);
        // A half-covered pixel lies about midway between accent and fill, so passing both checks
        // needs those two colours more than about 48 apart in some channel.
        EXPECT_GT(channelDistance(half, set->accent), 24) << "the outline is wider than 1.5 px";
        EXPECT_GT(channelDistance(half, set->field), 24) << "the outline is narrower than 1.5 px";
        EXPECT_LE(channelDistance(focused.pixelColor(2, y), set->field), 4);
        EXPECT_NE(rest.pixelColor(0, y), focused.pixelColor(0, y)) << "the resting border is not the accent";
    }
}

TEST(InputFocusRing, AnExcludedInputHasNoOutline) {
    QWidget root;
    new TesraTheme(&root, TesraColors::dark());
    auto* column = new QVBoxLayout(&root);
    auto* bare = new QLineEdit(&root);
    InputFocusRing::exclude(bare);
    bare->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    column->addWidget(bare);
    root.resize(260, 60);
    root.show();
    QApplication::setActiveWindow(&root);
    bare->setFocus();
    QTRY_VERIFY(bare->hasFocus());
    const QImage focused = bare->grab().toImage();
    // An outline would put this pixel within about 12 of the accent, as in the test above.
    EXPECT_GT(channelDistance(focused.pixelColor(0, focused.height() / 2), TesraColors::dark().accent), 24);
}

} // namespace
} // namespace tesra::theme
