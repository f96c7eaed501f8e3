#pragma once

#include <QtGlobal>

class QIODevice;

namespace tesra::files {

// Whether the bytes [from, from + length) of an open file are all stored on the disk, rather than lying in a hole
// of a sparse file: a hole reads as zeros and takes no room, so a few kilobytes on the disk can declare a gigabyte,
// and believing that length fills a gigabyte of memory with zeros before anything looks at them. No file this
// program writes has a hole where it keeps bytes (ciphertext and JSON text are never long runs of zero bytes).
//
// True for a device that is not an open file (its bytes are in memory already) and where the file system cannot
// tell, which then reports every byte as stored. The device's position is the same afterwards; the caller keeps
// other threads from reading the device meanwhile.
[[nodiscard]] bool storedOnDisk(QIODevice& device, qint64 from, qint64 length);

} // namespace tesra::files
