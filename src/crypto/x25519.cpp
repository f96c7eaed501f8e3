/*
 * Makes X25519 key pairs and shared secrets with libsodium's scalar multiplication. Both ways to a
 * key pair end in fromPrivateKey, which derives the public half. Lengths are checked before raw
 * pointers reach libsodium, which cannot see them.
 */
#include "crypto/x25519.h"

#include "crypto/crypto_error.h"
#include "crypto/secure_random.h"

#include <sodium.h>

namespace tesra::crypto {

static_assert(X25519KeyPair::kKeyBytes == crypto_scalarmult_BYTES);
static_assert(X25519KeyPair::kKeyBytes == crypto_scalarmult_SCALARBYTES);

X25519KeyPair X25519KeyPair::generate() { return fromPrivateKey(SecureRandom::secretBytes(kKeyBytes)); }

// Takes any 32 bytes: libsodium clamps a copy of the scalar during the multiplication, so the
// stored private key keeps the bytes it was given.
X25519KeyPair X25519KeyPair::fromPrivateKey(SecretBytes privateKey) {
    if (privateKey.size() != kKeyBytes) throw CryptoFormatError("X25519 private key must be 32 bytes");
    ensureSodium();
    QByteArray publicKey(kKeyBytes, Qt::Uninitialized);
    crypto_scalarmult_base(reinterpret_cast<unsigned char*>(publicKey.data()), privateKey.data());
    // Moved only here, because the multiplication above still reads the key.
    return X25519KeyPair{.privateKey = std::move(privateKey), .publicKey = publicKey};
}

std::optional<SecretBytes> x25519SharedSecret(const SecretBytes& privateKey, QByteArrayView peerPublicKey) {
    if (privateKey.size() != X25519KeyPair::kKeyBytes || peerPublicKey.size() != X25519KeyPair::kKeyBytes)
        throw CryptoFormatError("X25519 keys must be 32 bytes");
    ensureSodium();
    SecretBytes shared(X25519KeyPair::kKeyBytes);
    if (crypto_scalarmult(shared.data(), privateKey.data(),
                          reinterpret_cast<const unsigned char*>(peerPublicKey.data())) != 0)
        return std::nullopt;
    return shared;
}

} // namespace tesra::crypto
