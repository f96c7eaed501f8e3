#pragma once

#include "theme/tesra_colors.h"
#include "widgets/glyph.h"

#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QPlainTextEdit;

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::dialogs {

// A field label of the item dialogs: the text upper-cased in the label style, `textMuted`.
[[nodiscard]] widgets::TextLabel* fieldLabel(const QString& text, QWidget* parent);

// A kicker heading (mono, spaced) in `textMuted`: "YOUR TAGS", "SCHEDULED".
[[nodiscard]] widgets::TextLabel* kickerLabel(const QString& text, QWidget* parent);

// A small labelled ghost button of a section row ("Show all", "Collapse", "Hide", "Reveal").
[[nodiscard]] widgets::GhostButton* sectionButton(widgets::Glyph icon, const QString& label, qreal height,
                                                  std::function<void()> onTap, QWidget* parent);

// A row of a section label at the left and `trailing` controls at the right.
[[nodiscard]] QWidget* labelRow(const QString& label, const QList<QWidget*>& trailing, QWidget* parent);

// `content` with `gapAfter` pixels below it, in one widget, so hiding the section hides its gap too.
[[nodiscard]] QWidget* gapped(QWidget* content, int gapAfter, QWidget* parent);

// Selectable read-only text in a bare scrolling box: revealed secrets, long contents, extracted text.
[[nodiscard]] QPlainTextEdit* readOnlyText(qreal monoSize, theme::ColorFn color, QWidget* parent);

// Gives a stock input no frame and no fill of its own, for inputs that sit inside a drawn box.
void makeBare(QWidget* input);

} // namespace tesra::ui::dialogs
