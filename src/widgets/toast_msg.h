#pragma once

#include "theme/tesra_colors.h"
#include "widgets/glyph.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tesra::widgets {

// Picks a toast's icon, fill and border colours; the order is part of the look's contract.
enum class ToastSeverity { success, accent, neutral, warning, danger };

// One in-window notice. Messages are told apart by identity, not by their fields: the queue holds them through
// `ToastHandle`, and two handles made from equal fields are two messages.
struct ToastMsg {
    QString text;
    ToastSeverity severity = ToastSeverity::neutral;
    Glyph icon = Glyphs::info;
    // Replaces the icon when it draws something (the keep toast paints the filled gem this way).
    IconPainter iconBuilder;
    std::optional<QString> actionLabel;
    std::function<void()> onAction;
    std::chrono::milliseconds duration{2400};
};

using ToastHandle = std::shared_ptr<const ToastMsg>;

struct ToastColors {
    QColor icon;
    QColor background;
    QColor border;
};

[[nodiscard]] ToastColors toastColors(ToastSeverity severity, const theme::TesraColors& c);

} // namespace tesra::widgets
