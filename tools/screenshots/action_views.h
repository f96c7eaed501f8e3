#pragma once

#include "theme/tesra_colors.h"

#include <QDir>

namespace tesra::screenshots {

// Pictures of the picker window's actions in one colour set: the row menu and its "Copy as" page, the bulk bar,
// the paste-stack bar, the sync popover, the "Not synced" sheet, the banners, a step of the tour over the example
// item, and the passphrase field empty, weak and strong. Answers whether every picture was written.
bool renderActionViews(const QDir& out, const theme::TesraColors& colors);

} // namespace tesra::screenshots
