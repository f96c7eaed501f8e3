#pragma once

#include <QByteArrayView>

#include <optional>

namespace tesra::files {

// The EXIF orientation (1 to 8) of the main image of a JPEG, read from IFD0 of its first EXIF block.
// None when the bytes are not a JPEG, carry no EXIF block or no orientation tag, the tag's value lies
// outside 1 to 8, or the data is cut short or malformed. Only bytes inside `jpeg` are ever read, so a
// leading slice of a large file (or hostile data) is fine.
[[nodiscard]] std::optional<int> jpegExifOrientation(QByteArrayView jpeg);

} // namespace tesra::files
