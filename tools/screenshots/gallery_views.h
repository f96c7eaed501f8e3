#pragma once

#include "theme/tesra_colors.h"

#include <QDir>

namespace tesra::screenshots {

// Pictures of the developer gallery's account cards in one colour set: the lock screen with and without a
// wrong passphrase, the recovery kit ticked, and the connect card with an error. Answers whether every picture
// was written.
bool renderGalleryViews(const QDir& out, const theme::TesraColors& colors);

// The developer gallery's window on each of its sixteen surfaces, with its sample data loaded.
bool renderGallerySurfaces(const QDir& out, const theme::TesraColors& colors);

} // namespace tesra::screenshots
