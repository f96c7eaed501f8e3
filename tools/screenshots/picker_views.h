#pragma once

#include "theme/tesra_colors.h"

#include <QDir>

namespace tesra::screenshots {

// Pictures of the picker window in one colour set: the window over the sample items, its filters in force, the
// empty history, the empty Vault, no matches, the help sheet and the mini picker. Answers whether every picture
// was written.
bool renderPickerViews(const QDir& out, const theme::TesraColors& colors);

} // namespace tesra::screenshots
