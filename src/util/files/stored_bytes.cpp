#include "util/files/stored_bytes.h"

#include <QFileDevice>

#include <unistd.h>

namespace tesra::files {

bool storedOnDisk(QIODevice& device, qint64 from, qint64 length) {
    if (length <= 0) return true;
#ifdef SEEK_HOLE
    auto* file = qobject_cast<QFileDevice*>(&device);
    const int fd = file ? file->handle() : -1;
    if (fd < 0) return true;
    // The descriptor's offset is what the device reads from next: put back exactly as it was.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0) return true;
    const off_t hole = ::lseek(fd, off_t(from), SEEK_HOLE);
    ::lseek(fd, position, SEEK_SET);
    // The end of the file counts as a hole, so a range that ends there and holds none finds it at its end. An
    // error (a start past the end, a file system without the call) tells nothing; the caller checked the end.
    return hole < 0 || qint64(hole) >= from + length;
#else
    Q_UNUSED(device);
    Q_UNUSED(from);
    return true;
#endif
}

} // namespace tesra::files
