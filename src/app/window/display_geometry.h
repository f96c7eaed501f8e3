#pragma once

#include "app/window/popup_placement.h"

#include <QList>
#include <QPoint>

#include <functional>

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
    // The desktop composites windows: the transparent parts of a window show what lies behind it. Without that
    // they show as an opaque band, so a window draws no shadow margin of its own.
    [[nodiscard]] virtual bool compositing() const = 0;
};

// The real displays through Qt's screens and cursor; whether the desktop composites, the platform's probe says
// (none: it does not).
class QtDisplayGeometry final : public DisplayGeometry {
public:
    explicit QtDisplayGeometry(std::function<bool()> compositing = {});

    [[nodiscard]] std::optional<QPoint> pointer() const override;
    [[nodiscard]] std::optional<WorkArea> primary() const override;
    [[nodiscard]] QList<WorkArea> workAreas() const override;
    [[nodiscard]] bool compositing() const override;

private:
    std::function<bool()> m_compositing;
};

} // namespace tesra::app
