/*
 * Draws random bytes and numbers from libsodium, with each draw first making sure that the library
 * is initialised.
 */
#include "crypto/secure_random.h"

#include <sodium.h>

#include <stdexcept>

namespace tesra::crypto {

void ensureSodium() {
    // The static runs sodium_init once, even with concurrent first callers. It returns 1 when
    // already initialised, so just negative values are failures.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("the cryptography library could not be initialised");
}

QByteArray SecureRandom::bytes(qsizetype count) {
    ensureSodium();
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0) randombytes_buf(out.data(), size_t(count));
    return out;
}

SecretBytes SecureRandom::secretBytes(qsizetype count) {
    ensureSodium();
    SecretBytes out(count);
    if (count > 0) randombytes_buf(out.data(), size_t(count));
    return out;
}

quint32 SecureRandom::uniform(quint32 upperBound) {
    ensureSodium();
    return randombytes_uniform(upperBound);
}

} // namespace tesra::crypto
