/*
 * Computes SHA-256 with libsodium's streaming calls. The one-part form passes an empty second
 * part, which leaves the digest unchanged.
 */
#include "crypto/sha256.h"

#include "crypto/secure_random.h"

#include <sodium.h>

namespace tesra::crypto {

QByteArray sha256(QByteArrayView data) { return sha256(data, {}); }

// The boundary between the parts is not hashed: "ab" with "c" gives the same digest as "a" with
// "bc".
QByteArray sha256(QByteArrayView first, QByteArrayView second) {
    ensureSodium();
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(first.data()),
                              static_cast<unsigned long long>(first.size()));
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(second.data()),
                              static_cast<unsigned long long>(second.size()));
    QByteArray digest(kSha256Bytes, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
    // The state buffers input that may be key bytes.
    sodium_memzero(&state, sizeof state);
    return digest;
}

} // namespace tesra::crypto
