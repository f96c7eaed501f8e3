#pragma once

#include <QString>

namespace tesra::files {

// Creates the folder (and any missing parents) and makes it owner-only (0700). False when it is a link, not
// a folder, or belongs to another user: a folder someone else made first, or a link planted in its place,
// could let them read or swap what is written there.
[[nodiscard]] bool makePrivateFolder(const QString& path);

} // namespace tesra::files
