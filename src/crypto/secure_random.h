#pragma once

#include "crypto/secret_bytes.h"

#include <QByteArray>

namespace tesra::crypto {

// The one secure random source of the vault code (the operating system's generator through libsodium).
// Safe to call from several threads at once.
class SecureRandom {
public:
    SecureRandom() = delete;

    [[nodiscard]] static QByteArray bytes(qsizetype count);
    [[nodiscard]] static SecretBytes secretBytes(qsizetype count);
    // A uniform draw from 0 to upperBound - 1 without modulo bias.
    [[nodiscard]] static quint32 uniform(quint32 upperBound);
};

// libsodium must be initialised once before any of its functions; every entry point of this layer that
// reaches libsodium calls this first. Thread-safe and cheap after the first call.
void ensureSodium();

} // namespace tesra::crypto
