#pragma once

#include <QString>

namespace tesra::models {

// A text fit for a one-line title: leading list markers, quote marks and punctuation removed, white space
// collapsed. Falls back to the trimmed input when nothing would remain.
[[nodiscard]] QString cleanDisplayText(const QString& text);

} // namespace tesra::models
