/*
 * Creates a folder, checks what now stands at its path, and only then changes its mode.
 */
#include "util/files/private_folder.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace tesra::files {

bool makePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    const QFileInfo info(path);
    // isDir() follows a link, so a link to a folder needs its own test.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != uint(::getuid())) return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace tesra::files
