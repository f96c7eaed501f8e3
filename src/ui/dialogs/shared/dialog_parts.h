#pragma once

#include "theme/tesra_colors.h"
#include "widgets/glyph.h"

#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QPlainTextEdit;
class QScrollArea;

namespace tesra::widgets {
class GhostButton;
class HairlineBox;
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

// The height a modal `width` wide with one scrolling middle would like: its fixed parts plus everything in the
// scroll area laid out at that width (wrapped chips and text included), at most `maxHeight` (the host's slot
// bounds it further).
[[nodiscard]] int naturalModalHeight(const QWidget* modal, const QScrollArea* middle, int width, int maxHeight);

// The scrolling middle of a modal: a frameless area that scrolls only vertically, with an empty body widget
// (`widget()`, no layout yet) through which the modal's surface shows, and whose size the modal's height follows.
[[nodiscard]] QScrollArea* scrollingMiddle(QWidget* modal, QWidget* parent);

// Tells the modal's layout to ask again whenever the scrolling middle's contents change their size (the scroll
// area keeps such changes to itself).
void followContentHeight(QWidget* modal, QScrollArea* middle);

// Gives a stock input no frame and no fill of its own, for inputs that sit inside a drawn box.
void makeBare(QWidget* input);

// A press anywhere on `box` (outside its own controls) puts the keyboard focus into `input`.
void focusOnPress(QWidget* box, QWidget* input);

// A small square icon button in a fixed colour (the tag editor's confirm, delete and cancel): the glyph with a
// 3 px margin, `ghostHover` under the pointer.
[[nodiscard]] widgets::GhostButton* tintedIconButton(widgets::Glyph icon, qreal glyphSize, theme::ColorFn color,
                                                     std::function<void()> onTap, QWidget* parent);

} // namespace tesra::ui::dialogs
