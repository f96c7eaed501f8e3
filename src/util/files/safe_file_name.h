#pragma once

#include <QString>
#include <QStringView>

namespace tesra::files {

// Every character outside A-Z, a-z, 0-9, ".", "_" and "-" becomes "_". Nothing else changes, so an
// extension keeps its length and an empty one stays empty.
[[nodiscard]] QString replaceUnsafeFileChars(QStringView text);

// One path segment that is safe to put under a folder: unsafe characters replaced, trimmed, and "tesra"
// for a result that is empty or would name the folder itself or its parent ("." or "..").
[[nodiscard]] QString safeFileName(QStringView text);

} // namespace tesra::files
