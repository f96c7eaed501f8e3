#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

namespace tesra::voice {

class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The model set the worker needs, from "models.json" in its resource folder: where to fetch each file and
// the exact size and SHA-256 it must have. The first file is the recognition model.
struct Manifest {
    struct File {
        QString name;
        qint64 bytes = 0;
        QString sha256; // lower-case hexadecimal
    };
    QString baseUrl;
    QString version;
    QList<File> files;

    [[nodiscard]] qint64 totalBytes() const;

    // Throws ManifestError when the file is missing or malformed: a file name that is not a plain name in the
    // model folder, a negative size or a digest that is not 64 hexadecimal digits counts as malformed.
    [[nodiscard]] static Manifest read(const QString& path);
    [[nodiscard]] static Manifest parse(const QByteArray& json);
};

} // namespace tesra::voice
