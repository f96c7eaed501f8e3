#pragma once

#include "widgets/ghost_button.h"
#include "widgets/hairline_box.h"

#include <QString>

#include <functional>
#include <optional>

class QBoxLayout;
class QHBoxLayout;

namespace tesra::widgets {

class PrimaryButton;

// How a dialog ends: Cancel (or Close) and its main action. Object names let tests and the screenshot tool
// find the buttons.
struct DialogChoice {
    QString cancelName;
    std::function<void()> onCancel;
    QString actionName;
    QString actionLabel;
    // None: the action shows disabled until the dialog hands it one.
    std::function<void()> onAction;
    std::optional<Glyph> actionIcon;
    // A ghost button of this look instead of the filled primary button: a destructive confirmation, or one that
    // changes its look while the dialog is open.
    std::optional<GhostStyle> actionStyle;
    QString cancelLabel = QStringLiteral("Cancel");
    qreal size = 30;
    // Free space before the two buttons, so they sit at the end; off when a part before them takes that space.
    bool pushToEnd = true;
};

struct DialogButtons {
    GhostButton* cancel;
    GhostButton* action;
    PrimaryButton* primary; // the action, when it is the primary button; else null
};

// Adds Cancel and the main action, made on `parent`, to the end of `row`.
DialogButtons addDialogButtons(QBoxLayout* row, QWidget* parent, DialogChoice choice);
// A row of its own with just the two buttons, for a dialog that ends without a footer's hairline; its spacing is
// the enclosing layout's.
[[nodiscard]] QHBoxLayout* dialogButtonRow(QWidget* parent, DialogChoice choice);

// The footer of a modal: a row under a 1 px `border` hairline, 12 px above and below and `sides` px at either
// end, 8 px between its parts. A dialog adds what leads (a switch, its item actions) to `row()`, then its
// buttons.
class DialogFooter final : public HairlineBox {
    Q_OBJECT
public:
    explicit DialogFooter(QWidget* parent, int sides = 20);

    [[nodiscard]] QHBoxLayout* row() const { return m_row; }
    DialogButtons addButtons(DialogChoice choice);

private:
    QHBoxLayout* m_row;
};

} // namespace tesra::widgets
