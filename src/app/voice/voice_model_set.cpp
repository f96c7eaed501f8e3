/*
 * Adds up the bytes of the manifest's model files that neither local folder holds, reading only
 * the manifest, file types and sizes.
 */
#include "app/voice/voice_model_set.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tesra::app {

std::optional<qint64> modelBytesToDownload(const QString& resourceRoot, const QString& modelFolder) {
    const QDir root(resourceRoot);
    QFile manifest(root.filePath(QStringLiteral("models.json")));
    if (!manifest.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonValue files = QJsonDocument::fromJson(manifest.readAll()).object().value(QStringLiteral("files"));
    if (!files.isArray()) return std::nullopt;
    const QDir shipped(root.filePath(QStringLiteral("models")));
    const QDir fetched(modelFolder);
    qint64 missing = 0;
    for (const QJsonValue& entry : files.toArray()) {
        const QString name = entry[QStringLiteral("name")].toString();
        const qint64 bytes = entry[QStringLiteral("bytes")].toInteger(-1);
        // One bad entry voids the whole count, since a partial sum would read as a smaller
        // download. The -1 fallback marks a size that is absent or no integer; 0 is accepted.
        if (name.isEmpty() || name.contains(u'/') || bytes < 0) return std::nullopt;
        const auto holds = [&name, bytes](const QDir& dir) {
            const QFileInfo file(dir.filePath(name));
            return file.isFile() && !file.isSymLink() && file.size() == bytes;
        };
        // Either folder is enough. With files of 100 and 40 bytes and only the second present, the
        // result is 100; a 39-byte partial copy of it gives 140.
        if (!holds(shipped) && !holds(fetched)) missing += bytes;
    }
    return missing;
}

} // namespace tesra::app
