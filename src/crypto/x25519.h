#pragma once

#include "crypto/secret_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace tesra::crypto {

// An ephemeral X25519 key pair (RFC 7748), as device pairing uses one per handshake.
struct X25519KeyPair {
    static constexpr qsizetype kKeyBytes = 32;

    SecretBytes privateKey;
    QByteArray publicKey;

    [[nodiscard]] static X25519KeyPair generate();
    [[nodiscard]] static X25519KeyPair fromPrivateKey(SecretBytes privateKey);
};

// X25519(own private, peer public). std::nullopt when the peer sent a low-order point (the result would be
// all zeros, a secret every attacker knows); a key of the wrong length throws CryptoFormatError.
[[nodiscard]] std::optional<SecretBytes> x25519SharedSecret(const SecretBytes& privateKey,
                                                            QByteArrayView peerPublicKey);

} // namespace tesra::crypto
