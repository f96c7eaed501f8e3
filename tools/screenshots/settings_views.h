#pragma once

#include "theme/tesra_colors.h"

#include <QDir>

namespace tesra::screenshots {

// Pictures of the settings window in one colour set: every pane, the open panels and the licences page.
// Answers whether every picture was written.
bool renderSettingsViews(const QDir& out, const theme::TesraColors& colors);

} // namespace tesra::screenshots
