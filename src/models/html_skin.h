#pragma once

#include <QString>

namespace tesra::models {

// Removes the colours, backgrounds, fonts and shadows of HTML (in style sheets, style attributes and the
// old presentational attributes) so pasted text takes the look of the place it is pasted into. Text,
// structure, links, images, sizes, margins, weights and decorations stay.
[[nodiscard]] QString stripHtmlSkin(const QString& html);

// The declarations of a CSS declaration list that survive skin stripping, joined by "; ".
[[nodiscard]] QString keptDeclarations(QStringView declarations);

} // namespace tesra::models
