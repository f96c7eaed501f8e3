#pragma once

#include "crypto/secret_bytes.h"

#include <QByteArrayView>

namespace tesra::crypto {

struct Argon2Params {
    quint32 memoryKib = 0;
    quint32 passes = 0;
    quint32 lanes = 0;
    quint32 outputBytes = 0;
};

// The one set of numbers every passphrase derivation uses (vault wrap, backup wrap, self-hosted token).
// They are part of the stored formats: other numbers make every existing keyparams object unreadable.
inline constexpr Argon2Params kVaultArgon2{.memoryKib = 65536, .passes = 3, .lanes = 4, .outputBytes = 32};

// Argon2id version 0x13 through libargon2, whose lanes run on their own threads (libsodium's pwhash only
// knows one lane, which gives a different result for p = 4). Synchronous and, with kVaultArgon2, slow
// (64 MiB, about a second). Throws CryptoFormatError for a salt under 8 bytes and std::runtime_error
// when the library refuses (out of memory).
[[nodiscard]] SecretBytes argon2id(QByteArrayView password, QByteArrayView salt, const Argon2Params& params,
                                   QByteArrayView secret = {}, QByteArrayView associatedData = {});

} // namespace tesra::crypto
