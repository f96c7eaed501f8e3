#pragma once

#include "theme/tesra_colors.h"

#include <QDir>

namespace tesra::screenshots {

// Pictures of the onboarding and account screens and dialogs in one colour set, each in a window of the size
// the shell gives it, every outside service faked. Answers whether every picture was written.
bool renderAccountViews(const QDir& out, const theme::TesraColors& colors);

} // namespace tesra::screenshots
