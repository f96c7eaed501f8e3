#include "util/files/atomic_write.h"

#include <QLoggingCategory>
#include <QSaveFile>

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

} // namespace tesra::files
