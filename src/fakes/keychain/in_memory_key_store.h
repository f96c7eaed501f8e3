#pragma once

#include "crypto/keychain/secure_key_store.h"

#include <QHash>
#include <QStringList>

namespace tesra::crypto {

// The test stand-in for the keychain: entries in a map. Tests can look at and damage the raw slot texts,
// see which entries were written or deleted, and make the next operations fail like a locked keychain.
class InMemoryKeyStore final : public SecureKeyStore {
public:
    QHash<QString, QString> entries;
    QStringList writes;  // slot names, in order
    QStringList deletes; // slot names, in order
    bool failing = false;
    KeychainError failure{"keychain unavailable"}; // what a failing store throws

protected:
    QCoro::Task<std::optional<QString>> readSlot(QString slot) override;
    QCoro::Task<void> writeSlot(QString slot, QString value) override;
    QCoro::Task<void> deleteSlot(QString slot) override;

private:
    void throwIfFailing() const;
};

} // namespace tesra::crypto
