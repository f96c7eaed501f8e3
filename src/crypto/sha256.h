#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace tesra::crypto {

inline constexpr qsizetype kSha256Bytes = 32;

[[nodiscard]] QByteArray sha256(QByteArrayView data);
// SHA-256 over the concatenation of the parts, without building the joined buffer (the parts may be keys).
[[nodiscard]] QByteArray sha256(QByteArrayView first, QByteArrayView second);

} // namespace tesra::crypto
