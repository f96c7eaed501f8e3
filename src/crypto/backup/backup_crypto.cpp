/*
 * Protects backups with two layers of keys: a random backup key seals the parts, and a key derived
 * from the passphrase seals that backup key inside a JSON object, the wrap. createWrapSync makes
 * both, unwrapBkSync gets the key back from the wrap, and seal and open use it on single parts. A
 * part's name goes into the associated data, so it opens only under the name it was sealed with.
 * The Sync functions run the slow derivation on the calling thread; createWrap and unwrapBk move
 * them to the thread pool.
 */
#include "crypto/backup/backup_crypto.h"

#include "crypto/argon2id.h"
#include "crypto/background.h"
#include "crypto/base64.h"
#include "crypto/domain_labels.h"
#include "crypto/secure_random.h"
#include "crypto/sha256.h"
#include "crypto/tesra_crypto.h"

namespace tesra::crypto {

namespace {

// A missing member and one that is not a string both come back empty, as does text that
// tryFromBase64 rejects.
std::optional<QByteArray> base64Text(const json::Object& object, const char* key) {
    const json::Value* value = object.find(QString::fromLatin1(key));
    if (!value || !value->isString()) return std::nullopt;
    return tryFromBase64(value->toString());
}

// The callable owns its passphrase, because it may still be running on a pool thread after this
// function has returned.
QFuture<BackgroundOutcome<BackupWrapAndKey>> createInBackground(QString passphrase) {
    return startInBackground([passphrase = std::move(passphrase)] { return BackupCrypto::createWrapSync(passphrase); });
}

QFuture<BackgroundOutcome<std::optional<SecretBytes>>> unwrapInBackground(json::Object wrap, QString passphrase) {
    return startInBackground([wrap = std::move(wrap), passphrase = std::move(passphrase)] {
        return BackupCrypto::unwrapBkSync(wrap, passphrase);
    });
}

} // namespace

// Checks only the shape of the wrap, before any derivation, so a malformed one is refused without
// that cost. The wrapped key must have one exact length, as GCM adds nothing but its tag.
std::optional<BackupWrapFields> BackupWrapFields::from(const json::Object& wrap) {
    auto salt = base64Text(wrap, "salt");
    auto nonce = base64Text(wrap, "bk_nonce");
    auto wrapped = base64Text(wrap, "wrapped_bk");
    // Argon2id refuses salts under 8 bytes; we write 16 and accept any usable length.
    if (!salt || salt->size() < 8 || !nonce || nonce->size() != BackupCrypto::kNonceBytes || !wrapped ||
        wrapped->size() != BackupCrypto::kKeyBytes + BackupCrypto::kTagBytes)
        return std::nullopt;
    return BackupWrapFields{.salt = *salt, .nonce = *nonce, .wrappedKey = *wrapped};
}

QString BackupCrypto::manifestPart() { return QString::fromLatin1(labels::kBackupManifestPart); }

QString BackupCrypto::blobPart(const QString& name) {
    return QString::fromLatin1(labels::kBackupBlobPartPrefix) + name;
}

QString BackupCrypto::keyWrapPart() { return QString::fromLatin1(labels::kBackupKeyWrapPart); }

// Eight bytes of the hash are kept, so equal fingerprints suggest the same key but do not prove
// it.
QByteArray BackupCrypto::keyFingerprint(const SecretBytes& key) {
    return sha256(labels::kBackupKeyFingerprint, key.view()).first(8);
}

// Changing the label or a part's name makes everything sealed under it before fail to open.
QByteArray BackupCrypto::_aad(const QString& partName) { return labels::withSuffix(labels::kBackup, partName); }

BackupWrapAndKey BackupCrypto::createWrapSync(const QString& passphrase) {
    SecretBytes key = SecureRandom::secretBytes(kKeyBytes);
    const QByteArray salt = SecureRandom::bytes(kSaltBytes);
    const SecretBytes kek = TesraCrypto::deriveKek(passphrase, salt);
    const QByteArray nonce = SecureRandom::bytes(kNonceBytes);
    // unwrapBkSync must pass the same part name, or the tag does not verify.
    const QByteArray wrapped = TesraCrypto::_seal(kek.view(), nonce, key.view(), _aad(keyWrapPart()));
    json::Object wrap{
        {QStringLiteral("v"), 1},
        {QStringLiteral("salt"), toBase64(salt)},
        {QStringLiteral("argon2"), json::Object{{QStringLiteral("m_kib"), kVaultArgon2.memoryKib},
                                                {QStringLiteral("t"), kVaultArgon2.passes},
                                                {QStringLiteral("p"), kVaultArgon2.lanes}}},
        {QStringLiteral("bk_nonce"), toBase64(nonce)},
        {QStringLiteral("wrapped_bk"), toBase64(wrapped)},
    };
    return BackupWrapAndKey{.wrap = std::move(wrap), .key = std::move(key)};
}

std::optional<SecretBytes> BackupCrypto::unwrapBkSync(const json::Object& wrap, const QString& passphrase) {
    // Whatever goes wrong, the caller only learns "this passphrase does not open it": the restore screen and
    // re-authorisation ask again either way. The stored "argon2" record and "v" are not read.
    try {
        const auto fields = BackupWrapFields::from(wrap);
        if (!fields) return std::nullopt;
        const SecretBytes kek = TesraCrypto::deriveKek(passphrase, fields->salt);
        std::optional<QByteArray> opened =
            TesraCrypto::_open(kek.view(), fields->nonce, fields->wrappedKey, _aad(keyWrapPart()));
        if (!opened) return std::nullopt;
        SecretBytes key(*opened);
        // The plain copy is wiped before the length check, which may return early.
        wipeBytes(*opened);
        if (key.size() != kKeyBytes) return std::nullopt;
        return key;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<BackupWrapAndKey> BackupCrypto::createWrap(QString passphrase) {
    co_return co_await awaitBackground(createInBackground(std::move(passphrase)));
}

QCoro::Task<std::optional<SecretBytes>> BackupCrypto::unwrapBk(json::Object wrap, QString passphrase) {
    co_return co_await awaitBackground(unwrapInBackground(std::move(wrap), std::move(passphrase)));
}

QByteArray BackupCrypto::seal(const SecretBytes& key, const QString& partName, QByteArrayView plain) {
    const QByteArray nonce = SecureRandom::bytes(kNonceBytes);
    // The fresh nonce goes in front, giving nonce, ciphertext, tag; open splits at the same place.
    return nonce + TesraCrypto::_seal(key.view(), nonce, plain, _aad(partName));
}

std::optional<QByteArray> BackupCrypto::open(const SecretBytes& key, const QString& partName, QByteArrayView sealed) {
    // Must come before the split, since first and sliced need at least kNonceBytes bytes. Unlike
    // unwrapBkSync, this function lets exceptions from the cipher through.
    if (sealed.size() < kMinSealedBytes) return std::nullopt;
    return TesraCrypto::_open(key.view(), sealed.first(kNonceBytes), sealed.sliced(kNonceBytes), _aad(partName));
}

} // namespace tesra::crypto
