/*
 * Recognises PNG by its eight signature bytes alone; other bytes are decoded by QImage and encoded
 * again in memory.
 */
#include "models/files/png_data.h"

#include <QBuffer>
#include <QImage>

namespace tesra::files {

std::optional<QByteArray> asPng(const QByteArray& bytes) {
    static const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
    // The rest is not decoded, so a truncated PNG passes too.
    if (bytes.startsWith(kSignature)) return bytes;
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return png;
}

} // namespace tesra::files
