#pragma once

#include "widgets/hairline_box.h"

namespace tesra::widgets {

// One row of a settings group: its content with 16 px above and below, and a hairline under it unless it is the
// group's last row.
class SettingsRow : public HairlineBox {
    Q_OBJECT
public:
    SettingsRow(QWidget* content, bool last, QWidget* parent = nullptr);

    void setLast(bool last);
    [[nodiscard]] bool isLast() const { return edges() == HairlineBox::none; }
};

} // namespace tesra::widgets
