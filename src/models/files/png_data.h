#pragma once

#include <QByteArray>

#include <optional>

namespace tesra::files {

// The bytes as PNG: PNG passes through unchanged, other image formats (a JPEG from a phone) are converted, and
// bytes no decoder understands give none. For every place that declares stored image bytes to be PNG.
[[nodiscard]] std::optional<QByteArray> asPng(const QByteArray& bytes);

} // namespace tesra::files
