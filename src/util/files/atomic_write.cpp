#include "util/files/atomic_write.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace tesra::files {
namespace {
Q_LOGGING_CATEGORY(lcFiles, "tesra.files")
} // namespace

bool writeFileAtomically(const QString& path, QByteArrayView bytes) {
    QSaveFile file(path);
    // Logged and given up with errno as the failing call left it: the log line and the cancelled file may set it.
    const auto fail = [&](int error) {
        qCWarning(lcFiles) << "cannot write" << path << file.errorString();
        file.cancelWriting();
        errno = error;
        return false;
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) return fail(errno);
    // Flushed here rather than in commit(), where the closing calls after it would overwrite its errno.
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush()) return fail(errno);
    if (!file.commit()) return fail(errno);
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
