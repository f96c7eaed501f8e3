#pragma once

#include <QByteArrayView>
#include <QString>

namespace tesra::files {

// Writes `bytes` to a temporary file beside `path` and renames it over `path` only when every byte reached
// it. QSaveFile alone takes a short write (a full disk, a file size limit) for success and would rename a
// truncated file over a good one. False on any failure, with the old file untouched and the reason logged.
[[nodiscard]] bool writeFileAtomically(const QString& path, QByteArrayView bytes);

} // namespace tesra::files
