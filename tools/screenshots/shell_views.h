#pragma once

#include "theme/tesra_colors.h"

#include <QDir>

namespace tesra::screenshots {

// Pictures of the app shell's window in one colour set: the picker under each banner, with the tuning panel and
// with the voice offer, the stand-in surfaces (onboarding, settings, install offer) and the window shown when the
// data cannot be loaded. Answers whether every picture was written.
bool renderShellViews(const QDir& out, const theme::TesraColors& colors);

} // namespace tesra::screenshots
