#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace tesra::crypto::aes256gcm {

inline constexpr qsizetype kKeyBytes = 32;
inline constexpr qsizetype kNonceBytes = 12;
inline constexpr qsizetype kTagBytes = 16;

// AES-256-GCM through OpenSSL: ciphertext followed by the 16-byte tag. A key or nonce of the wrong length
// throws CryptoFormatError; a failure inside OpenSSL throws std::runtime_error.
[[nodiscard]] QByteArray seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                              QByteArrayView associatedData);
// std::nullopt when the tag does not verify; CryptoFormatError when the input is shorter than the tag.
[[nodiscard]] std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                             QByteArrayView associatedData);

} // namespace tesra::crypto::aes256gcm
