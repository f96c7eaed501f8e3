#pragma once

#include "widgets/hoverable.h"

namespace tesra::widgets {

// Makes `child` clickable on its own inside a row that has click handling of its own (meta chips of result
// rows): the click cursor shows, a completed click runs `onTap`, and the press never reaches the row, so the
// row neither selects nor starts a drag.
class SwallowTap final : public Hoverable {
    Q_OBJECT
public:
    SwallowTap(QWidget* child, std::function<void()> onTap, QWidget* parent = nullptr);
};

} // namespace tesra::widgets
