/*
 * Wraps one widget in a padded column and expresses `last` purely through the edge mask.
 */
#include "widgets/settings_row.h"

#include <QVBoxLayout>

namespace tesra::widgets {

SettingsRow::SettingsRow(QWidget* content, bool last, QWidget* parent)
    : HairlineBox(last ? HairlineBox::none : HairlineBox::bottom, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);
    // Null content leaves a row of just its margins.
    if (content) column->addWidget(content);
}

void SettingsRow::setLast(bool last) { setEdges(last ? HairlineBox::none : HairlineBox::bottom); }

} // namespace tesra::widgets
