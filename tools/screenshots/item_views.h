#pragma once

#include "theme/tesra_colors.h"

#include <QDir>

namespace tesra::screenshots {

// Renders the item views (result rows in every state, mini rows, icons and tiles, a coach-mark step) in one
// colour set into `out`; answers whether every picture was written.
bool renderItemViews(const QDir& out, const theme::TesraColors& colors);

} // namespace tesra::screenshots
