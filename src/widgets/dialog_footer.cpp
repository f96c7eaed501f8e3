/*
 * Builds the pair of buttons that closes a dialog. addDialogButtons() does the work on the row it
 * is given; dialogButtonRow() calls it with a fresh row, DialogFooter::addButtons() with the
 * footer's own. Buttons are appended, so whatever should lead has to be in the row first.
 */
#include "widgets/dialog_footer.h"

#include "theme/gaps.h"

#include <QHBoxLayout>

namespace tesra::widgets {

DialogButtons addDialogButtons(QBoxLayout* row, QWidget* parent, DialogChoice c) {
    if (c.pushToEnd) row->addStretch(1);
    auto* cancel = new GhostButton({.label = c.cancelLabel, .size = c.size, .onTap = std::move(c.onCancel)}, parent);
    cancel->setObjectName(c.cancelName);
    row->addWidget(cancel);
    PrimaryButton* primary = nullptr;
    GhostButton* action = nullptr;
    if (c.actionStyle) {
        action = new GhostButton({.icon = c.actionIcon,
                                  .label = c.actionLabel,
                                  .size = c.size,
                                  .style = *c.actionStyle,
                                  .onTap = std::move(c.onAction)},
                                 parent);
    } else {
        // Both pointers take the same button, so the naming and adding below serve either branch;
        // primary stays null for a ghost action.
        action = primary = new PrimaryButton(
            {.icon = c.actionIcon, .label = c.actionLabel, .onTap = std::move(c.onAction), .height = c.size}, parent);
    }
    action->setObjectName(c.actionName);
    row->addWidget(action);
    return {cancel, action, primary};
}

QHBoxLayout* dialogButtonRow(QWidget* parent, DialogChoice choice) {
    // Made without a parent: the caller must add the row to a layout, which then owns it.
    auto* row = new QHBoxLayout;
    addDialogButtons(row, parent, std::move(choice));
    return row;
}

DialogFooter::DialogFooter(QWidget* parent, int sides) : HairlineBox(HairlineBox::top, parent) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(sides, 12, sides, 12);
    m_row->setSpacing(theme::kGap);
}

DialogButtons DialogFooter::addButtons(DialogChoice choice) { return addDialogButtons(m_row, this, std::move(choice)); }

} // namespace tesra::widgets
