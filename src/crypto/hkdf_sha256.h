#pragma once

#include "crypto/secret_bytes.h"

#include <QByteArrayView>

namespace tesra::crypto {

// HKDF-SHA256 (RFC 5869) through OpenSSL: extract with the salt (none: a block of zeros), expand with the
// info to `length` bytes, at most 8160. A larger length throws CryptoFormatError.
[[nodiscard]] SecretBytes hkdfSha256(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info,
                                     qsizetype length);

} // namespace tesra::crypto
