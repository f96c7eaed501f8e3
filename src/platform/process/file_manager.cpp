/*
 * Opens a path in the desktop's file manager by starting the platform's opener detached; an empty
 * path returns false before anything is started.
 */
#include "platform/process/file_manager.h"

#include <QFileInfo>

namespace tesra::platform {

QString fileManagerOpener(HostOs os) {
    return os == HostOs::MacOs ? QStringLiteral("open") : QStringLiteral("xdg-open");
}

bool revealInFileManager(ProcessRunner& runner, const QString& path, HostOs os) {
    if (path.isEmpty()) return false;
    return runner.startDetached(fileManagerOpener(os), {QFileInfo(path).absoluteFilePath()});
}

} // namespace tesra::platform
