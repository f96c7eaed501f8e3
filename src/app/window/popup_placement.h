#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <optional>

namespace tesra::app {

// One display's visible area (without panels and docks), in the window manager's screen coordinates: logical
// pixels, origin at the top left of the main display, y growing downwards.
struct WorkArea {
    QPoint origin;
    QSize size;

    [[nodiscard]] int right() const { return origin.x() + size.width(); }
    [[nodiscard]] int bottom() const { return origin.y() + size.height(); }
    // Half-open: a point on the right or bottom edge lies on the neighbouring display, if any.
    [[nodiscard]] bool contains(QPointF point) const {
        return origin.x() <= point.x() && point.x() < right() && origin.y() <= point.y() && point.y() < bottom();
    }
    friend bool operator==(const WorkArea&, const WorkArea&) = default;
};

// Where a window of some size goes next to an anchor, and whether it opened below it.
struct Placement {
    QRect rect;
    bool below = true;
};

// `gap` to the right of and below the anchor; to its left when it would leave the area on the right, above it
// when it would leave it at the bottom; then clamped into the area, so a window larger than its area sits at
// the area's left or top edge. `below` is decided before clamping.
[[nodiscard]] Placement placePopupNear(QPointF anchor, QSize size, const WorkArea& area, int gap);

// The first area, in display order, that contains the point; none when none does.
[[nodiscard]] std::optional<WorkArea> workAreaContaining(QPointF point, const QList<WorkArea>& areas);

// `size` centred in the area.
[[nodiscard]] QRect centredIn(QSize size, const WorkArea& area);

// The mini picker: 340 wide, 30 per row plus 54, between one and eight rows.
inline constexpr int kMiniWidth = 340;
inline constexpr int kMiniMaxRows = 8;
inline constexpr int kMiniGap = 8;
[[nodiscard]] constexpr int miniHeightFor(int rows) { return rows * 30 + 54; }
[[nodiscard]] QSize miniSizeFor(int resultCount);

// The mini picker at `size` next to its anchor, keeping the side (below or above) fixed at the summon, so its
// edge next to the anchor stays put while its height follows the results.
[[nodiscard]] QRect miniBounds(QPointF anchor, const WorkArea& area, QSize size, bool below);

} // namespace tesra::app
