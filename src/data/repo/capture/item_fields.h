#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::repo {

inline constexpr qsizetype kPreviewLimit = 200;

// The first non-empty trimmed line of the text, cut to 200 characters with "…"; empty when there is none.
[[nodiscard]] QString previewLine(QStringView text);

// Width and height from a PNG header (big-endian at bytes 16 and 20); none for anything shorter than 24 bytes
// or not starting like a PNG.
[[nodiscard]] std::optional<QSize> pngDimensions(QByteArrayView bytes);

// The MIME type the bytes really are, by their signature: PNG, JPEG, GIF, WebP, BMP or TIFF; none otherwise.
[[nodiscard]] std::optional<QString> imageMimeOf(QByteArrayView bytes);

// Bytes and MIME type to store for a copied image: the bytes as they came with their true type, or, when no
// known signature matches, the image re-encoded as PNG. Bytes no decoder reads are kept as they are, labelled
// "application/octet-stream" rather than claimed to be an image format they are not.
struct StoredImage {
    QByteArray bytes;
    QString mime;
};
[[nodiscard]] StoredImage storedImage(const QByteArray& bytes);

// A new random version-4 UUID in lower-case text form: uids and blob keys of local items.
[[nodiscard]] QString newUuid();

// The last segment of a path split at "/" or "\".
[[nodiscard]] QString lastPathSegment(const QString& path);

// The automatic tags of a new text item; without `maskSecrets` no text is tagged secret.
[[nodiscard]] QStringList detectedTags(const QString& text, bool maskSecrets);

} // namespace tesra::repo
