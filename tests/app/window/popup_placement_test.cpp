/*
 * Checks the geometry that places popups, using plain numbers and no real window. One group covers
 * a popup beside an anchor, which changes side when space runs out and is then clamped into the
 * work area. The others cover finding the area that holds a point, the mini picker's height and
 * position, and centring.
 */
#include "app/window/popup_placement.h"

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

// A work area is an origin and a size, not two corners; the second display below starts at x 1920
// and is 1280 wide.
const WorkArea kScreen{{0, 0}, {1920, 1080}};

TEST(PopupPlacement, FlipsAwayFromTheEdgesAndClampsIntoTheArea) {
    struct Case {
        const char* what;
        QPointF anchor;
        QSize size;
        WorkArea area;
        QPoint topLeft;
        bool below;
    };
    // With a gap of 6, the caret at 1915 gives a left of 1915 - 6 - 440 = 1469, and the anchor at
    // 1000 gives a top of 1000 - 6 - 540 = 454. The 1200 high popup would start at 500 - 6 - 1200
    // = -706 and is clamped to 0, still reported as above. Under the top panel 10 + 6 = 16 is
    // clamped to 32.
    const QList<Case> cases = {
        {"room to the right and below", {100, 100}, {440, 540}, kScreen, {106, 106}, true},
        {"caret 5 px from the right edge opens to its left", {1915, 500}, {440, 540}, kScreen, {1469, 506}, true},
        {"near the bottom opens above", {100, 1000}, {440, 540}, kScreen, {106, 454}, false},
        {"taller than the area sits at its top", {100, 500}, {440, 1200}, kScreen, {106, 0}, false},
        {"wider than the area sits at its left", {100, 500}, {2000, 300}, kScreen, {0, 506}, true},
        {"second display to the right", {2000, 100}, {440, 540}, {{1920, 0}, {1280, 1024}}, {2006, 106}, true},
        {"display with a top panel", {50, 10}, {440, 540}, {{0, 32}, {1920, 1048}}, {56, 32}, true},
    };
    for (const Case& c : cases) {
        const Placement placed = placePopupNear(c.anchor, c.size, c.area, 6);
        EXPECT_EQ(placed.rect, QRect(c.topLeft, c.size)) << c.what;
        EXPECT_EQ(placed.below, c.below) << c.what;
    }
}

TEST(PopupPlacement, PointsOnTheRightOrBottomEdgeBelongToTheNeighbour) {
    const WorkArea left{{0, 0}, {1920, 1080}};
    const WorkArea right{{1920, 0}, {1280, 1024}};
    EXPECT_EQ(workAreaContaining({1919, 1079}, {left, right}), left);
    EXPECT_EQ(workAreaContaining({1920, 10}, {left, right}), right);
    EXPECT_EQ(workAreaContaining({10, 1080}, {left, right}), std::nullopt);
    // The right area ends at 1920 + 1280 = 3200, which is already outside it.
    EXPECT_EQ(workAreaContaining({3200, 10}, {left, right}), std::nullopt);
    EXPECT_EQ(workAreaContaining({-1, 10}, {left, right}), std::nullopt);
    // Overlapping areas: the first in display order wins.
    EXPECT_EQ(workAreaContaining({10, 10}, {right, left, WorkArea{{0, 0}, {100, 100}}}), left);
}

TEST(PopupPlacement, MiniPickerIsOneToEightRowsHigh) {
    // One row takes 84 and each further row 30, so five give 84 + 4 * 30 = 204. Zero rows count as
    // one and 20 as eight, 84 + 7 * 30 = 294.
    EXPECT_EQ(miniSizeFor(0), QSize(340, 84));
    EXPECT_EQ(miniSizeFor(1), QSize(340, 84));
    EXPECT_EQ(miniSizeFor(5), QSize(340, 204));
    EXPECT_EQ(miniSizeFor(20), QSize(340, 294));
}

TEST(PopupPlacement, MiniPickerKeepsItsEdgeNextToTheAnchorWhileItsHeightChanges) {
    const QPointF caret(300, 1000);
    for (const int rows : {1, 4, 8}) {
        const QSize size = miniSizeFor(rows);
        // The caller picks the side here: false puts the picker above the anchor, true below. Its
        // height can then change without making it jump across the caret.
        const QRect above = miniBounds(caret, kScreen, size, false);
        // QRect::bottom() is top + height - 1, hence the + 1 to get the real edge.
        EXPECT_EQ(above.bottom() + 1, 1000 - 8) << rows; // the bottom edge stays 8 above the caret
        EXPECT_EQ(above.left(), 308) << rows;
        const QRect below = miniBounds({300, 100}, kScreen, size, true);
        EXPECT_EQ(below.top(), 108) << rows;
    }
    // Near the right edge it opens to the left; pushed past the top it is clamped into the area.
    EXPECT_EQ(miniBounds({1900, 50}, kScreen, miniSizeFor(8), false), QRect(1552, 0, 340, 294));
}

TEST(PopupPlacement, CentredInTheArea) {
    // Half the spare space goes before the popup: 1920 + (1280 - 520) / 2 = 2300 and (1024 - 560)
    // / 2 = 232.
    EXPECT_EQ(centredIn({520, 560}, {{1920, 0}, {1280, 1024}}), QRect(2300, 232, 520, 560));
}

} // namespace
} // namespace tesra::app
