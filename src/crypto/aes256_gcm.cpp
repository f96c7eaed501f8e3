/*
 * Seals and opens single messages with AES-256-GCM, each in its own OpenSSL context, which is
 * freed on every way out, exceptions included. begin checks key and nonce and feeds in the
 * associated data; seal or open then runs the payload through and deals with the tag. The caller
 * must supply a nonce not used before with the same key, since GCM loses its protection when one
 * repeats.
 */
#include "crypto/aes256_gcm.h"

#include "crypto/crypto_error.h"
#include "crypto/secret_bytes.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>
#include <stdexcept>

namespace tesra::crypto::aes256gcm {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char* bytes(QByteArrayView view) { return reinterpret_cast<const unsigned char*>(view.data()); }

void check(bool ok) {
    if (!ok) throw std::runtime_error("AES-GCM operation failed");
}

// OpenSSL takes lengths as int, so a larger view is refused instead of being narrowed to a wrong
// length.
int length(QByteArrayView view) {
    if (view.size() > INT_MAX) throw CryptoFormatError("input too large for AES-GCM");
    return int(view.size());
}

// Sets up a context for one message: key, 12-byte IV and the associated data.
CipherCtx begin(QByteArrayView key, QByteArrayView nonce, QByteArrayView associatedData, bool encrypt) {
    if (key.size() != kKeyBytes) throw CryptoFormatError("key must be 32 bytes");
    if (nonce.size() != kNonceBytes) throw CryptoFormatError("nonce must be 12 bytes");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    check(ctx != nullptr);
    // Key and IV wait for the second init call, because the IV length has to be set before the IV
    // is given; the -1 there keeps the direction chosen here.
    check(EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1);
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceBytes), nullptr) == 1);
    check(EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce), -1) == 1);
    int unused = 0;
    // A null output buffer makes OpenSSL take the input as associated data: authenticated, but not
    // encrypted.
    if (!associatedData.isEmpty())
        check(EVP_CipherUpdate(ctx.get(), nullptr, &unused, bytes(associatedData), length(associatedData)) == 1);
    return ctx;
}

} // namespace

QByteArray seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView associatedData) {
    CipherCtx ctx = begin(key, nonce, associatedData, true);
    // GCM adds no padding, so 100 bytes of plaintext give 116 bytes here.
    QByteArray out(plaintext.size() + kTagBytes, Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    if (!plaintext.isEmpty())
        check(EVP_EncryptUpdate(ctx.get(), dst, &written, bytes(plaintext), length(plaintext)) == 1);
    int tail = 0;
    check(EVP_EncryptFinal_ex(ctx.get(), dst + written, &tail) == 1);
    // The tag can be read only after the final call has completed it.
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagBytes), dst + written + tail) == 1);
    out.truncate(written + tail + kTagBytes);
    return out;
}

std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                               QByteArrayView associatedData) {
    // Exactly 16 bytes pass: that is an empty message, whose tag is still verified.
    if (sealed.size() < kTagBytes) throw CryptoFormatError("ciphertext too short");
    CipherCtx ctx = begin(key, nonce, associatedData, false);
    const QByteArrayView ciphertext = sealed.first(sealed.size() - kTagBytes);
    QByteArray tag = sealed.last(kTagBytes).toByteArray();
    QByteArray out(ciphertext.size(), Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    if (!ciphertext.isEmpty())
        check(EVP_DecryptUpdate(ctx.get(), dst, &written, bytes(ciphertext), length(ciphertext)) == 1);
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagBytes), tag.data()) == 1);
    int tail = 0;
    // The output is unverified until this call compares the tag set above, so on a mismatch it is
    // wiped and not returned.
    if (EVP_DecryptFinal_ex(ctx.get(), dst + written, &tail) != 1) {
        wipeBytes(out);
        return std::nullopt;
    }
    out.truncate(written + tail);
    return out;
}

} // namespace tesra::crypto::aes256gcm
