/*
 * Derives key bytes by handing OpenSSL's HKDF a parameter list that points at the caller's
 * buffers. An impossible length is reported as CryptoFormatError, while a failure inside OpenSSL
 * becomes a std::runtime_error.
 */
#include "crypto/hkdf_sha256.h"

#include "crypto/crypto_error.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>
#include <stdexcept>

namespace tesra::crypto {

namespace {

// Deleters for unique_ptr, so the OpenSSL objects are released on the throwing paths too.
struct KdfFree {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

// Copies nothing: the parameter refers to `bytes`, which must stay alive until the derivation is
// done. The cast is needed because OpenSSL's constructor takes a non-const pointer.
OSSL_PARAM octets(const char* name, QByteArrayView bytes) {
    return OSSL_PARAM_construct_octet_string(name, const_cast<char*>(bytes.data()), size_t(bytes.size()));
}

} // namespace

SecretBytes hkdfSha256(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, qsizetype length) {
    if (length < 1 || length > 255 * 32) throw CryptoFormatError("HKDF-SHA256 length must be 1 to 8160 bytes");
    const std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) throw std::runtime_error("HKDF is not available");
    const std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) throw std::runtime_error("HKDF is not available");

    char digest[] = "SHA256";
    // Room for digest, key, salt, info and the end marker, which moves forward when salt or info
    // is left out.
    OSSL_PARAM params[5];
    OSSL_PARAM* p = params;
    *p++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    *p++ = octets(OSSL_KDF_PARAM_KEY, inputKeyMaterial);
    // Left out rather than empty: OpenSSL then applies RFC 5869's defaults (zero salt, empty info).
    if (!salt.isEmpty()) *p++ = octets(OSSL_KDF_PARAM_SALT, salt);
    if (!info.isEmpty()) *p++ = octets(OSSL_KDF_PARAM_INFO, info);
    *p = OSSL_PARAM_construct_end();

    SecretBytes out(length);
    if (EVP_KDF_derive(ctx.get(), out.data(), size_t(length), params) != 1)
        throw std::runtime_error("HKDF derivation failed");
    return out;
}

} // namespace tesra::crypto
