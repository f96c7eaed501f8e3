#pragma once

#include <QByteArrayView>
#include <QString>

namespace tesra::files {

// Writes `bytes` to a temporary file beside `path` and renames it over `path` only when every byte reached
// it. QSaveFile alone takes a short write (a full disk, a file size limit) for success and would rename a
// truncated file over a good one. False on any failure, with the old file untouched, the reason logged and errno as
// the failing call left it (ENOSPC: the disk is full).
[[nodiscard]] bool writeFileAtomically(const QString& path, QByteArrayView bytes);

// The same for a file that holds a secret: the bytes go into a new file readable by its owner alone (0600) and
// that file is renamed over `path`. A file or a symbolic link already at `path` is replaced, never written
// through, so an old link cannot send the secret elsewhere and an old file's looser mode is not kept.
[[nodiscard]] bool writePrivateFileAtomically(const QString& path, QByteArrayView bytes);

} // namespace tesra::files
