#pragma once

#include "app/window/popup_placement.h"

#include <QList>
#include <QPoint>

#include <optional>

namespace tesra::app {

// The displays and the pointer, as the window manager sees them. Any read may come back empty (no screen yet, a
// session that hides the pointer); the shell then falls back step by step to the primary display's centre.
class DisplayGeometry {
public:
    virtual ~DisplayGeometry() = default;
    [[nodiscard]] virtual std::optional<QPoint> pointer() const = 0;
    [[nodiscard]] virtual std::optional<WorkArea> primary() const = 0;
    // Every display's work area, in the system's display order.
    [[nodiscard]] virtual QList<WorkArea> workAreas() const = 0;
};

// The real displays through Qt's screens and cursor.
class QtDisplayGeometry final : public DisplayGeometry {
public:
    [[nodiscard]] std::optional<QPoint> pointer() const override;
    [[nodiscard]] std::optional<WorkArea> primary() const override;
    [[nodiscard]] QList<WorkArea> workAreas() const override;
};

} // namespace tesra::app
