#pragma once

#include <QStringView>

namespace tesra::blobs {

// Blob keys and attachment ids become file names in the blob folder, and they also arrive from outside
// (sync pulls, backups, imports). A key may hold any letters, in any script, as the item format allows, but
// never "/" or "\" (a path separator here or on another system), never "." (which would make it look like a
// derived file of another key, or leave the folder as ".."), no control character, and only whole characters
// (no lone surrogate, which has no file name). At most 128 bytes in UTF-8, so the key with a derived file's
// suffix and a temporary file's ending still fits in a file name.
inline constexpr qsizetype kMaxBlobNameLength = 128;

[[nodiscard]] bool isSafeBlobKey(QStringView key);
[[nodiscard]] bool isSafeAttachmentId(QStringView id);

} // namespace tesra::blobs
