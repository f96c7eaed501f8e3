#include "data/repo/capture/item_fields.h"

#include "data/tagging/heuristic_tags.h"
#include "models/tesra.h"
#include "models/white_space.h"

#include <QBuffer>
#include <QImage>
#include <QUuid>
#include <QtEndian>

namespace tesra::repo {

QString previewLine(QStringView text) {
    for (QStringView line : text.split(u'\n')) {
        const QString trimmed = models::trimWhite(line);
        if (trimmed.isEmpty()) continue;
        if (trimmed.size() > kPreviewLimit) return trimmed.left(kPreviewLimit) + u'\u2026';
        return trimmed;
    }
    return {};
}

std::optional<QSize> pngDimensions(QByteArrayView bytes) {
    if (bytes.size() < 24 || quint8(bytes[0]) != 0x89 || quint8(bytes[1]) != 0x50) return std::nullopt;
    const auto width = qFromBigEndian<quint32>(bytes.data() + 16);
    const auto height = qFromBigEndian<quint32>(bytes.data() + 20);
    return QSize(int(qMin<quint32>(width, INT_MAX)), int(qMin<quint32>(height, INT_MAX)));
}

std::optional<QString> imageMimeOf(QByteArrayView bytes) {
    const auto starts = [bytes](QByteArrayView prefix, qsizetype at = 0) {
        return bytes.size() >= at + prefix.size() && bytes.sliced(at, prefix.size()) == prefix;
    };
    if (starts("\x89PNG\r\n\x1a\n")) return QStringLiteral("image/png");
    if (starts("\xff\xd8\xff")) return QStringLiteral("image/jpeg");
    if (starts("GIF87a") || starts("GIF89a")) return QStringLiteral("image/gif");
    if (starts("RIFF") && starts("WEBP", 8)) return QStringLiteral("image/webp");
    if (starts("BM")) return QStringLiteral("image/bmp");
    if (starts(QByteArrayView("II*\0", 4)) || starts(QByteArrayView("MM\0*", 4))) return QStringLiteral("image/tiff");
    return std::nullopt;
}

StoredImage storedImage(const QByteArray& bytes) {
    if (auto mime = imageMimeOf(bytes)) return {bytes, *mime};
    QImage image;
    if (image.loadFromData(bytes)) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, "PNG")) return {png, QStringLiteral("image/png")};
    }
    return {bytes, QStringLiteral("application/octet-stream")};
}

QString lastPathSegment(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

} // namespace tesra::repo

namespace tesra::repo {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QStringList detectedTags(const QString& text, bool maskSecrets) {
    QStringList tags = tagging::detectTags(text);
    if (!maskSecrets) tags.removeAll(models::kSecretTag.toString());
    return tags;
}

} // namespace tesra::repo
