#pragma once

#include <QByteArrayView>

namespace tesra::crypto::backup_layout {

// A backup file: magic (12) | H (u32) | header JSON (H) | M (u32) | sealed manifest (M) | records up to the
// end, each N (u16) | name (N) | L (u32) | sealed blob (L). Every integer is big-endian and unsigned; there
// is no padding and no trailer.
inline constexpr QByteArrayView kMagic{"TESRAVAULT1\n", 12};
inline constexpr quint64 kMaxU16 = 0xFFFF;
inline constexpr quint64 kMaxU32 = 0xFFFFFFFF;

// The largest header and sealed manifest a reader takes in, and a writer writes. A header is under a kilobyte. The
// manifest holds every item's JSON and is held whole, sealed and opened, by both sides (several times its size in
// memory while it is parsed); past a gigabyte a restore would not fit in the memory of the machines this runs on.
inline constexpr qint64 kLargestHeader = qint64(1) << 20;
inline constexpr qint64 kLargestManifest = qint64(1) << 30;

} // namespace tesra::crypto::backup_layout
