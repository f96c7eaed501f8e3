#pragma once

#include <QString>

#include <optional>

namespace tesra::files {

// A file extension (without the dot) for a MIME type: the usual one for well-known types, else a short
// alphanumeric subtype ("application/x-foo+json" gives "foo"), else "bin".
[[nodiscard]] QString extForMime(const std::optional<QString>& mime);

} // namespace tesra::files
