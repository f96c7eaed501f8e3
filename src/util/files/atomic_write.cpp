#include "util/files/atomic_write.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace tesra::files {
namespace {
Q_LOGGING_CATEGORY(lcFiles, "tesra.files")
} // namespace

bool writeFileAtomically(const QString& path, QByteArrayView bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcFiles) << "cannot write" << path << file.errorString();
        return false;
    }
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        qCWarning(lcFiles) << "cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcFiles) << "cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

bool writePrivateFileAtomically(const QString& path, QByteArrayView bytes) {
    // QSaveFile follows a link to its target and keeps an existing file's mode; a temporary file is created
    // owner-only and rename(2) replaces the directory entry itself.
    QTemporaryFile file(QFileInfo(path).absolutePath() + QStringLiteral("/.tesra-XXXXXX"));
    if (!file.open()) {
        qCWarning(lcFiles) << "cannot write" << path << file.errorString();
        return false;
    }
    const bool written = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(bytes.data(), bytes.size()) == bytes.size() && file.flush() &&
                         ::fsync(file.handle()) == 0;
    if (!written ||
        std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        qCWarning(lcFiles) << "cannot write" << path << file.errorString();
        return false;
    }
    // The temporary name is gone; the file now lives on as `path`.
    file.setAutoRemove(false);
    return true;
}

} // namespace tesra::files
