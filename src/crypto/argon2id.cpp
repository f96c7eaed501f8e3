/*
 * Derives a key by filling libargon2's context by hand, the interface that accepts a secret and
 * associated data besides password and salt. The input buffers are borrowed for the one call, and
 * the library writes its result straight into the SecretBytes that is returned.
 */
#include "crypto/argon2id.h"

#include "crypto/crypto_error.h"

#include <argon2.h>

#include <stdexcept>
#include <string>

namespace tesra::crypto {

namespace {

// libargon2 takes non-const pointers although it only reads these buffers.
uint8_t* mutableBytes(QByteArrayView bytes) {
    return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(bytes.data()));
}

} // namespace

SecretBytes argon2id(QByteArrayView password, QByteArrayView salt, const Argon2Params& params, QByteArrayView secret,
                     QByteArrayView associatedData) {
    if (salt.size() < ARGON2_MIN_SALT_LENGTH) throw CryptoFormatError("salt must be at least 8 bytes");
    SecretBytes out(qsizetype(params.outputBytes));
    argon2_context ctx{};
    ctx.out = out.data();
    ctx.outlen = params.outputBytes;
    ctx.pwd = mutableBytes(password);
    ctx.pwdlen = uint32_t(password.size());
    ctx.salt = mutableBytes(salt);
    ctx.saltlen = uint32_t(salt.size());
    ctx.secret = secret.isEmpty() ? nullptr : mutableBytes(secret);
    ctx.secretlen = uint32_t(secret.size());
    ctx.ad = associatedData.isEmpty() ? nullptr : mutableBytes(associatedData);
    ctx.adlen = uint32_t(associatedData.size());
    ctx.t_cost = params.passes;
    ctx.m_cost = params.memoryKib;
    ctx.lanes = params.lanes;
    // The thread count affects only speed, whereas the number of lanes changes the derived key.
    ctx.threads = params.lanes;
    ctx.version = ARGON2_VERSION_13;
    // These flags leave password and secret uncleared, which the const_cast in mutableBytes relies
    // on.
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    const int rc = argon2_ctx(&ctx, Argon2_id);
    if (rc != ARGON2_OK) throw std::runtime_error(std::string("key derivation failed: ") + argon2_error_message(rc));
    return out;
}

} // namespace tesra::crypto
