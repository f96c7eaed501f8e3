/*
 * Turns the JSON model list into a Manifest that has been checked in full before anyone uses it.
 * read() loads the bytes and hands them to parse(), which checks the top-level fields first and
 * then each file entry, throwing ManifestError at the first problem, so a partly filled manifest
 * is never returned.
 */
#include "voice_worker/models/manifest.h"

#include "util/json/json_value.h"

#include <QFile>
#include <QRegularExpression>

namespace tesra::voice {

namespace {

// A file name only: the manifest comes with the program, but a name with a folder in it must still never
// write outside the model folder.
bool plainName(const QString& name) {
    // "." and ".." hold no separator, so they need tests of their own; a name like "a..b" passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

qint64 Manifest::totalBytes() const {
    qint64 total = 0;
    for (const File& file : files)
        total += file.bytes;
    return total;
}

Manifest Manifest::parse(const QByteArray& bytes) {
    const std::optional<json::Value> root = json::tryParse(bytes);
    if (!root || !root->isObject()) throw ManifestError("model manifest is not a JSON object");
    const json::Value base = root->value(QStringLiteral("base_url"));
    const json::Value version = root->value(QStringLiteral("version"));
    const json::Value files = root->value(QStringLiteral("files"));
    // An empty list is refused too, so a parsed manifest has a first file.
    if (!base.isString() || !version.isString() || !files.isArray() || files.toArray().isEmpty())
        throw ManifestError("model manifest lacks base_url, version or files");
    // Upper-case digits do not match: the model store compares this text directly with a
    // lower-case digest.
    static const QRegularExpression kDigest(QStringLiteral("^[0-9a-f]{64}$"));
    Manifest manifest{base.toString(), version.toString(), {}};
    for (const json::Value& entry : files.toArray()) {
        const json::Value name = entry.value(QStringLiteral("name"));
        const json::Value size = entry.value(QStringLiteral("bytes"));
        const json::Value sha = entry.value(QStringLiteral("sha256"));
        // Each type is tested before its value is used. A size of 0 is accepted, a negative one is
        // not.
        if (!name.isString() || !plainName(name.toString()) || !size.isInt() || size.toInt() < 0 || !sha.isString() ||
            !kDigest.match(sha.toString()).hasMatch())
            throw ManifestError("model manifest has a malformed file entry");
        manifest.files.append(File{name.toString(), size.toInt(), sha.toString()});
    }
    return manifest;
}

Manifest Manifest::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw ManifestError("model manifest is missing");
    return parse(file.readAll());
}

} // namespace tesra::voice
