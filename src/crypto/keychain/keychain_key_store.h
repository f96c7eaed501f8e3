#pragma once

#include "crypto/keychain/secure_key_store.h"

namespace tesra::crypto {

// The slots in the operating system's keychain through qtkeychain (libsecret on Linux, the Keychain on
// macOS). The plain-text fallback of qtkeychain stays off: without a keychain, operations fail.
class KeychainKeyStore final : public SecureKeyStore {
public:
    // Fixed for the installation and every build: another name would lose every stored slot on upgrade.
    static constexpr char kService[] = "tesra";

protected:
    QCoro::Task<std::optional<QString>> readSlot(QString slot) override;
    QCoro::Task<void> writeSlot(QString slot, QString value) override;
    QCoro::Task<void> deleteSlot(QString slot) override;
};

} // namespace tesra::crypto
