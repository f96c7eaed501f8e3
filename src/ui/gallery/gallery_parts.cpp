#include "ui/gallery/gallery_parts.h"

#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QPainter>

namespace tesra::ui::gallery {

widgets::GhostButton* ctaButton(const QString& label, bool enabled, QWidget* parent) {
    auto* button = new widgets::GhostButton({.label = label,
                                             .size = 40,
                                             .style = widgets::GhostStyle::filled,
                                             .onTap = enabled ? std::function<void()>([] {}) : std::function<void()>(),
                                             .labelSize = 13.5},
                                            parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

void paintCardFrame(QPainter& painter, const QRect& rect, const theme::TesraColors& colors) {
    painter.fillRect(rect, colors.background);
    painter.setPen(QPen(colors.border, 1));
    painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
}

widgets::TextLabel* fieldLabel(const QString& text, QWidget* parent) {
    return new widgets::TextLabel(
        text.toUpper(), [](const theme::TesraColors& c) { return theme::TesraTheme::label(c.textSecondary); }, parent);
}

} // namespace tesra::ui::gallery
