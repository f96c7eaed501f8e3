#include "ui/gallery/gallery_parts.h"

#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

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

widgets::TextLabel* fieldLabel(const QString& text, QWidget* parent) {
    return new widgets::TextLabel(
        text.toUpper(), [](const theme::TesraColors& c) { return theme::TesraTheme::label(c.textSecondary); }, parent);
}

} // namespace tesra::ui::gallery
