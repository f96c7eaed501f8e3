#pragma once

#include <QString>

class QWidget;

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::gallery {

// The full-width main action of the gallery's account cards: 40 high, filled. Enabled, a press does nothing;
// disabled, it has no handler and shows the disabled look.
[[nodiscard]] widgets::GhostButton* ctaButton(const QString& label, bool enabled, QWidget* parent);

// A field's label: upper-cased, in the label style.
[[nodiscard]] widgets::TextLabel* fieldLabel(const QString& text, QWidget* parent);

} // namespace tesra::ui::gallery
