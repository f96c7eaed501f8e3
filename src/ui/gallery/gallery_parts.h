#pragma once

#include <QString>

class QPainter;
class QRect;
class QWidget;

namespace tesra::theme {
struct TesraColors;
}

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::gallery {

// The full-width main action of the gallery's account cards: 40 high, filled. Enabled, a press does nothing;
// disabled, it has no handler and shows the disabled look.
[[nodiscard]] widgets::GhostButton* ctaButton(const QString& label, bool enabled, QWidget* parent);

// The account cards' frame: the window background with a 1 px edge and square corners, as the card stands in
// for a whole window.
void paintCardFrame(QPainter& painter, const QRect& rect, const theme::TesraColors& colors);

// A field's label: upper-cased, in the label style.
[[nodiscard]] widgets::TextLabel* fieldLabel(const QString& text, QWidget* parent);

} // namespace tesra::ui::gallery
