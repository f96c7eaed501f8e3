/*
 * Seals and opens byte strings with libsodium's combined XChaCha20-Poly1305, where ciphertext and
 * tag share one buffer. Both directions check the key and nonce lengths, size the output from the
 * input and trim it to the length libsodium reports. The nonce is not part of the output, so the
 * caller must keep or send it along with the sealed bytes.
 */
#include "crypto/xchacha20_poly1305.h"

#include "crypto/crypto_error.h"
#include "crypto/secure_random.h"

#include <sodium.h>

namespace tesra::crypto::xchacha20poly1305 {

namespace {

// libsodium reads these lengths through bare pointers, so a mismatch has to stop the build.
static_assert(kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(kNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);

const unsigned char* bytes(QByteArrayView view) { return reinterpret_cast<const unsigned char*>(view.data()); }

void checkKeyAndNonce(QByteArrayView key, QByteArrayView nonce) {
    if (key.size() != kKeyBytes) throw CryptoFormatError("key must be 32 bytes");
    if (nonce.size() != kNonceBytes) throw CryptoFormatError("nonce must be 24 bytes");
}

} // namespace

// A nonce must never be used twice with the same key: that would expose relations between the
// plaintexts and allow forged tags. The associated data is authenticated but not stored in the
// output, so open needs the same bytes again.
QByteArray seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView associatedData) {
    checkKeyAndNonce(key, nonce);
    ensureSodium();
    // Room for the tag as well: 5 bytes of plaintext give 21 bytes.
    QByteArray out(plaintext.size() + kTagBytes, Qt::Uninitialized);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(out.data()), &written, bytes(plaintext),
                                               static_cast<unsigned long long>(plaintext.size()), bytes(associatedData),
                                               static_cast<unsigned long long>(associatedData.size()), nullptr,
                                               bytes(nonce), bytes(key));
    out.truncate(qsizetype(written));
    return out;
}

std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                               QByteArrayView associatedData) {
    checkKeyAndNonce(key, nonce);
    // Exactly 16 bytes pass and can open to an empty plaintext; fewer would make the output size
    // below negative.
    if (sealed.size() < kTagBytes) throw CryptoFormatError("ciphertext too short");
    ensureSodium();
    QByteArray out(sealed.size() - kTagBytes, Qt::Uninitialized);
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(out.data()), &written, nullptr, bytes(sealed),
            static_cast<unsigned long long>(sealed.size()), bytes(associatedData),
            static_cast<unsigned long long>(associatedData.size()), bytes(nonce), bytes(key)) != 0)
        return std::nullopt;
    out.truncate(qsizetype(written));
    return out;
}

} // namespace tesra::crypto::xchacha20poly1305
