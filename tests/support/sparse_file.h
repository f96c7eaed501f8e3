#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace tesra::test {

// A file of `size` bytes of which only `head` is written: the rest is a hole that takes no room on the disk and
// reads as zeros. False when it cannot be made.
inline bool writeSparseFile(const QString& path, const QByteArray& head, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.resize(size);
}

// Whether the file system of `path` (a sparse file) tells its holes apart: one that cannot reports the whole file
// as stored bytes.
inline bool holesTold(const QString& sparsePath) {
    QFile file(sparsePath);
    if (!file.open(QIODevice::ReadOnly)) return false;
#ifdef SEEK_HOLE
    return ::lseek(file.handle(), 0, SEEK_HOLE) < file.size();
#else
    return false;
#endif
}

} // namespace tesra::test
