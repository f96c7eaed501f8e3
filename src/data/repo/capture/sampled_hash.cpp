#include "data/repo/capture/sampled_hash.h"

#include <algorithm>

namespace tesra::repo {

qint64 sampledHash(QByteArrayView bytes) {
    const qint64 n = bytes.size();
    const qint64 step = std::clamp<qint64>(n / 64, 1, std::max<qint64>(n, 1));
    qint64 h = n;
    for (qint64 i = 0; i < n; i += step)
        h = (h * 31 + quint8(bytes[i])) & 0x7FFF'FFFF;
    return h;
}

} // namespace tesra::repo
