#pragma once

#include <QStringView>

namespace tesra::repo {

// Blob keys and attachment ids become file names in the blob folder, and they also arrive from outside
// (sync pulls, backups, imports). Only names made of ASCII letters, digits, "-" and "_" are accepted, so a
// key can never carry a path separator, a "." that would make it look like a derived file of another key,
// or ".." that would leave the folder.
inline constexpr qsizetype kMaxBlobNameLength = 128;

[[nodiscard]] bool isSafeBlobKey(QStringView key);
[[nodiscard]] bool isSafeAttachmentId(QStringView id);

} // namespace tesra::repo
