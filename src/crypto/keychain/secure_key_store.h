#pragma once

#include "crypto/secret_bytes.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tesra::crypto {

// The keychain itself failed (locked, access denied, no backend). Never carries a slot's value. The text is the
// backend's own, for the log; `cause` is what a screen can say about it.
class KeychainError : public std::runtime_error {
public:
    enum class Cause {
        unavailable, // no keychain service answered
        locked,      // locked, or access refused
        refused,     // any other failure of the service (no collection to store into, a lost session...)
    };
    explicit KeychainError(const std::string& what, Cause cause = Cause::refused)
        : std::runtime_error(what), m_cause(cause) {}
    [[nodiscard]] Cause cause() const { return m_cause; }

private:
    Cause m_cause;
};

// What a screen says about a keychain failure in place of the backend's words: its cause and the one thing to do,
// to follow a head that says what failed ("Backup failed: no keyring service is running. Start ... again.").
[[nodiscard]] QString keyringAdvice(KeychainError::Cause cause);

// The secrets that survive a restart without a passphrase: per credential scope the master key and the
// sign-in token, and the one backup key of the installation. Slot names never contain a readable account
// or URL (the scope is a hash). Keys are stored as padded base64 and only ever read back as exactly 32
// bytes: a damaged or foreign value reads as "no key", never as a wrong key.
//
// Subclasses supply the three slot primitives; reading a missing slot gives std::nullopt, deleting one is
// not an error. Keychain failures throw KeychainError and reach the caller.
class SecureKeyStore {
public:
    virtual ~SecureKeyStore() = default;

    static constexpr qsizetype kKeyBytes = 32;

    [[nodiscard]] static std::unique_ptr<SecureKeyStore> forPlatform();
    // First 32 lower-case hex digits of SHA-256(first + "\n" + second), e.g. server URL and identity.
    [[nodiscard]] static QString scopeFor(const QString& first, const QString& second);
    [[nodiscard]] static QString mkSlot(const QString& scope);      // "tesra.vault.mk:" + scope
    [[nodiscard]] static QString refreshSlot(const QString& scope); // "tesra.session.refresh:" + scope
    static constexpr char kBackupKeySlot[] = "tesra.backup.bk";
    // The install's device id, one slot for the whole installation (not per account).
    static constexpr char kDeviceIdSlot[] = "tesra.device.id";

    QCoro::Task<std::optional<SecretBytes>> getMasterKey(QString scope);
    QCoro::Task<void> putMasterKey(QString scope, SecretBytes key);
    QCoro::Task<void> deleteMasterKey(QString scope);
    QCoro::Task<std::optional<QString>> getRefreshToken(QString scope);
    QCoro::Task<void> putRefreshToken(QString scope, QString token);
    QCoro::Task<void> deleteRefreshToken(QString scope);
    // There is deliberately no delete: the backup key stays until backups are set up again.
    QCoro::Task<std::optional<SecretBytes>> getBackupKey();
    QCoro::Task<void> putBackupKey(SecretBytes key);
    // The device id is a name, not a secret; it sits here because it must survive reinstalling the app.
    QCoro::Task<std::optional<QString>> getDeviceId();
    QCoro::Task<void> putDeviceId(QString id);
    // A plain value under its own name (the developer gallery's notice and nudge hints).
    QCoro::Task<void> putHint(QString name, QString value);

protected:
    virtual QCoro::Task<std::optional<QString>> readSlot(QString slot) = 0;
    virtual QCoro::Task<void> writeSlot(QString slot, QString value) = 0;
    virtual QCoro::Task<void> deleteSlot(QString slot) = 0;

private:
    QCoro::Task<std::optional<SecretBytes>> readKey(QString slot);
    QCoro::Task<void> writeKey(QString slot, SecretBytes key);
};

} // namespace tesra::crypto
