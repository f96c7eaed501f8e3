#pragma once

#include <QByteArrayView>

namespace tesra::crypto::backup_layout {

// A backup file: magic (12) | H (u32) | header JSON (H) | M (u32) | sealed manifest (M) | records up to the
// end, each N (u16) | name (N) | L (u32) | sealed blob (L). Every integer is big-endian and unsigned; there
// is no padding and no trailer.
inline constexpr QByteArrayView kMagic{"TESRAVAULT1\n", 12};
inline constexpr quint64 kMaxU16 = 0xFFFF;
inline constexpr quint64 kMaxU32 = 0xFFFFFFFF;

// The header and the sealed manifest are as long as their lengths can say: earlier builds wrote manifests of several
// gigabytes for large histories. What keeps a hostile length from filling memory is that it is believed only for bytes
// really stored on the disk, never a smaller bound.
inline constexpr qint64 kLargestManifest = qint64(kMaxU32);

} // namespace tesra::crypto::backup_layout
