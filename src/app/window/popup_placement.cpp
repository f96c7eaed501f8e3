/*
 * Works out window rectangles from an anchor, a size and one display's work area, keeping no state
 * and touching no window. Coordinates stay fractional until rectAt rounds them, and an anchored
 * rectangle is clamped into the area last, once its side has been chosen.
 */
#include "app/window/popup_placement.h"

#include <algorithm>
#include <cmath>

namespace tesra::app {
namespace {

// Clamped to [low, max(low, high)], so a window larger than the area keeps to its low edge.
double clampTo(double value, double low, double high) { return std::clamp(value, low, std::max(low, high)); }

QRect rectAt(double x, double y, QSize size) {
    return {int(std::lround(x)), int(std::lround(y)), size.width(), size.height()};
}

} // namespace

Placement placePopupNear(QPointF anchor, QSize size, const WorkArea& area, int gap) {
    const double maxX = area.right() - size.width();
    const double maxY = area.bottom() - size.height();
    double x = anchor.x() + gap;
    // With a right edge at 1000, a width of 340 and a gap of 8, an anchor at 700 gives 708, past
    // the limit of 660, so x flips to 700 - 340 - 8 = 352.
    if (x > maxX) x = anchor.x() - size.width() - gap;
    double y = anchor.y() + gap;
    bool below = true;
    if (y > maxY) {
        y = anchor.y() - size.height() - gap;
        below = false;
    }
    x = clampTo(x, area.origin.x(), maxX);
    y = clampTo(y, area.origin.y(), maxY);
    return {rectAt(x, y, size), below};
}

std::optional<WorkArea> workAreaContaining(QPointF point, const QList<WorkArea>& areas) {
    for (const WorkArea& area : areas) {
        if (area.contains(point)) return area;
    }
    return std::nullopt;
}

QRect centredIn(QSize size, const WorkArea& area) {
    return {area.origin.x() + (area.size.width() - size.width()) / 2,
            area.origin.y() + (area.size.height() - size.height()) / 2, size.width(), size.height()};
}

// No results still get one row, 84 high; twenty are held to eight rows, 294 high.
QSize miniSizeFor(int resultCount) { return {kMiniWidth, miniHeightFor(std::clamp(resultCount, 1, kMiniMaxRows))}; }

QRect miniBounds(QPointF anchor, const WorkArea& area, QSize size, bool below) {
    double x = anchor.x() + kMiniGap;
    if (x > area.right() - size.width()) x = anchor.x() - size.width() - kMiniGap;
    const double y = below ? anchor.y() + kMiniGap : anchor.y() - size.height() - kMiniGap;
    return rectAt(clampTo(x, area.origin.x(), area.right() - size.width()),
                  clampTo(y, area.origin.y(), area.bottom() - size.height()), size);
}

} // namespace tesra::app
