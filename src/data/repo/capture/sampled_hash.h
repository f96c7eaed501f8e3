#pragma once

#include <QByteArrayView>

namespace tesra::repo {

// A 31-bit hash over at most about 64 evenly spaced bytes (every byte of short arrays), so the duplicate check
// costs the same for an icon and for a 100 MB file. Equal hashes do not mean equal bytes.
[[nodiscard]] qint64 sampledHash(QByteArrayView bytes);

} // namespace tesra::repo
