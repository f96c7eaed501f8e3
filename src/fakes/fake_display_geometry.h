#pragma once

#include "app/window/display_geometry.h"

#include <QList>
#include <QPoint>

#include <optional>

namespace tesra::app {

// Displays and a pointer that tests place by hand; an unset pointer or primary reads as unavailable.
class FakeDisplayGeometry final : public DisplayGeometry {
public:
    std::optional<QPoint> pointerAt;
    QList<WorkArea> areas;
    int primaryIndex = 0;
    bool composited = false;

    [[nodiscard]] bool compositing() const override { return composited; }
    [[nodiscard]] std::optional<QPoint> pointer() const override { return pointerAt; }
    [[nodiscard]] std::optional<WorkArea> primary() const override {
        if (primaryIndex < 0 || primaryIndex >= areas.size()) return std::nullopt;
        return areas[primaryIndex];
    }
    [[nodiscard]] QList<WorkArea> workAreas() const override { return areas; }
};

} // namespace tesra::app
