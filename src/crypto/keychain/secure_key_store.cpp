/*
 * Maps master keys, sign-in tokens, the backup key, the device id and hints to named slots, and
 * leaves the actual storage to the three virtual slot primitives. Keys pass through readKey and
 * writeKey, which convert them to and from base64 and enforce their length; the other values go to
 * the slots as the text they are. Per-account slot names are built from a scope, so reading,
 * writing and deleting must use the same one.
 */
#include "crypto/keychain/secure_key_store.h"

#include "crypto/base64.h"
#include "crypto/crypto_error.h"
#include "crypto/keychain/keychain_key_store.h"
#include "crypto/sha256.h"

namespace tesra::crypto {

// `refused` leaves the switch for the text at the end, which also serves as the answer for a value
// outside the enum.
QString keyringAdvice(KeychainError::Cause cause) {
    switch (cause) {
    case KeychainError::Cause::unavailable:
        return QStringLiteral("no keyring service is running. Start your desktop\u2019s keyring (GNOME Keyring or "
                              "KWallet), or log out and back in, then try again.");
    case KeychainError::Cause::locked:
        return QStringLiteral("the keyring is locked. Unlock it (in Passwords and Keys, or by logging out and back "
                              "in), then try again.");
    case KeychainError::Cause::refused:
        break;
    }
    return QStringLiteral("the keyring refused the request. Check in Passwords and Keys that you have a default "
                          "keyring and that it is unlocked (create one if there is none), then try again.");
}

std::unique_ptr<SecureKeyStore> SecureKeyStore::forPlatform() { return std::make_unique<KeychainKeyStore>(); }

// The line break keeps the two parts distinct: "ab" with "c" and "a" with "bc" would otherwise
// hash alike. The order of the arguments matters as well.
QString SecureKeyStore::scopeFor(const QString& first, const QString& second) {
    return QString::fromLatin1(sha256((first + u'\n' + second).toUtf8()).toHex().left(32));
}

QString SecureKeyStore::mkSlot(const QString& scope) { return QStringLiteral("tesra.vault.mk:") + scope; }

QString SecureKeyStore::refreshSlot(const QString& scope) { return QStringLiteral("tesra.session.refresh:") + scope; }

// A missing slot, text that is not strict base64 and a key of the wrong length all give
// std::nullopt, so callers cannot tell them apart; a keychain failure still arrives as an
// exception. The slot name is taken by value so that it lives in the coroutine across suspension.
QCoro::Task<std::optional<SecretBytes>> SecureKeyStore::readKey(QString slot) {
    const std::optional<QString> text = co_await readSlot(std::move(slot));
    if (!text) co_return std::nullopt;
    std::optional<QByteArray> bytes = tryFromBase64(*text);
    if (!bytes) co_return std::nullopt;
    SecretBytes key(*bytes);
    // Wiped before the length check, so that a value of the wrong size does not stay behind in
    // plain memory either.
    wipeBytes(*bytes);
    if (key.size() != kKeyBytes) co_return std::nullopt;
    co_return key;
}

// The length check runs before anything is written, so a rejected key leaves the slot as it was.
// The exception reaches the caller when the task is awaited.
QCoro::Task<void> SecureKeyStore::writeKey(QString slot, SecretBytes key) {
    // Storing a key we would refuse to read back would only lose it quietly later.
    if (key.size() != kKeyBytes) throw CryptoFormatError("a stored key must be 32 bytes");
    co_await writeSlot(std::move(slot), toBase64(key.view()));
}

QCoro::Task<std::optional<SecretBytes>> SecureKeyStore::getMasterKey(QString scope) {
    co_return co_await readKey(mkSlot(scope));
}

QCoro::Task<void> SecureKeyStore::putMasterKey(QString scope, SecretBytes key) {
    co_await writeKey(mkSlot(scope), std::move(key));
}

QCoro::Task<void> SecureKeyStore::deleteMasterKey(QString scope) { co_await deleteSlot(mkSlot(scope)); }

QCoro::Task<std::optional<QString>> SecureKeyStore::getRefreshToken(QString scope) {
    co_return co_await readSlot(refreshSlot(scope));
}

// Unlike a key, the token is stored unencoded and unchecked; an empty one is passed on too.
QCoro::Task<void> SecureKeyStore::putRefreshToken(QString scope, QString token) {
    co_await writeSlot(refreshSlot(scope), std::move(token));
}

QCoro::Task<void> SecureKeyStore::deleteRefreshToken(QString scope) { co_await deleteSlot(refreshSlot(scope)); }

QCoro::Task<std::optional<SecretBytes>> SecureKeyStore::getBackupKey() {
    co_return co_await readKey(QString::fromLatin1(kBackupKeySlot));
}

QCoro::Task<void> SecureKeyStore::putBackupKey(SecretBytes key) {
    co_await writeKey(QString::fromLatin1(kBackupKeySlot), std::move(key));
}

QCoro::Task<std::optional<QString>> SecureKeyStore::getDeviceId() {
    co_return co_await readSlot(QString::fromLatin1(kDeviceIdSlot));
}

QCoro::Task<void> SecureKeyStore::putDeviceId(QString id) {
    co_await writeSlot(QString::fromLatin1(kDeviceIdSlot), std::move(id));
}

// The name becomes the slot name with no prefix added, so it must differ from the slots used
// above.
QCoro::Task<void> SecureKeyStore::putHint(QString name, QString value) {
    co_await writeSlot(std::move(name), std::move(value));
}

} // namespace tesra::crypto
