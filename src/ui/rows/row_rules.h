#pragma once

#include "models/tesra.h"

#include <optional>

namespace tesra::ui {

// Which of a row's buttons apply to an item.
struct RowRules {
    bool image = false;    // a photo, or a file the picker can draw: the view button
    bool openLink = false; // the item has a web address
    bool openFile = false; // a file on hand that is neither an image nor a link

    [[nodiscard]] static RowRules of(const models::Tesra& item);
};

} // namespace tesra::ui
