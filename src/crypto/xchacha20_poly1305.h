#pragma once

#include "crypto/secret_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace tesra::crypto::xchacha20poly1305 {

inline constexpr qsizetype kKeyBytes = 32;
inline constexpr qsizetype kNonceBytes = 24;
inline constexpr qsizetype kTagBytes = 16;

// Ciphertext (as long as the plaintext) followed by the 16-byte tag. A key or nonce of the wrong length
// throws CryptoFormatError.
[[nodiscard]] QByteArray seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                              QByteArrayView associatedData);
// std::nullopt when the tag does not verify; CryptoFormatError ("ciphertext too short") when the sealed
// bytes cannot even hold a tag, or for a key or nonce of the wrong length.
[[nodiscard]] std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                             QByteArrayView associatedData);

} // namespace tesra::crypto::xchacha20poly1305
