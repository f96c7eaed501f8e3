#pragma once

#include "crypto/secret_bytes.h"
#include "util/json/json_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace tesra::crypto {

struct BackupWrapAndKey {
    json::Object wrap;
    SecretBytes key;
};

// The fields of a backup wrap, decoded. None when the wrap cannot be one we wrote: a field missing or not
// text, bad base64, or a salt, nonce or sealed key of the wrong length.
struct BackupWrapFields {
    QByteArray salt;
    QByteArray nonce;
    QByteArray wrappedKey;

    [[nodiscard]] static std::optional<BackupWrapFields> from(const json::Object& wrap);
};

// The backup key of the installation and the sealing of a backup file's parts. The key is 32 random bytes
// kept in the keychain; its wrap (under a key derived from the backup passphrase) travels in every file's
// plain header, so a file opens on any machine with the passphrase alone.
//
// A sealed part is nonce (24) || ciphertext || tag (16), bound to the backup label and the part's name.
// seal and open are pure and safe from several threads; the writer and reader call them on workers.
class BackupCrypto {
public:
    BackupCrypto() = delete;

    static constexpr qsizetype kKeyBytes = 32;
    static constexpr qsizetype kSaltBytes = 16;
    static constexpr qsizetype kNonceBytes = 24;
    static constexpr qsizetype kTagBytes = 16;
    static constexpr qsizetype kMinSealedBytes = kNonceBytes + kTagBytes;

    // A new key and its wrap. One Argon2id derivation, on a worker thread.
    static QCoro::Task<BackupWrapAndKey> createWrap(QString passphrase);
    // The key, or none on every failure: wrong passphrase, missing field, bad base64, short sealed key.
    static QCoro::Task<std::optional<SecretBytes>> unwrapBk(json::Object wrap, QString passphrase);
    [[nodiscard]] static BackupWrapAndKey createWrapSync(const QString& passphrase);
    [[nodiscard]] static std::optional<SecretBytes> unwrapBkSync(const json::Object& wrap, const QString& passphrase);

    [[nodiscard]] static QByteArray seal(const SecretBytes& key, const QString& partName, QByteArrayView plain);
    // None for fewer than 40 bytes or when authentication fails.
    [[nodiscard]] static std::optional<QByteArray> open(const SecretBytes& key, const QString& partName,
                                                        QByteArrayView sealed);

    // First 8 bytes of SHA-256(fingerprint label || key): tells which key a stored wrap belongs to without
    // the passphrase (the wrap alone cannot say), and reveals nothing of the key.
    [[nodiscard]] static QByteArray keyFingerprint(const SecretBytes& key);

    // Associated data of a part: the backup label followed by the part's name.
    [[nodiscard]] static QByteArray _aad(const QString& partName);
    [[nodiscard]] static QString manifestPart();
    [[nodiscard]] static QString blobPart(const QString& name);
    [[nodiscard]] static QString keyWrapPart();
};

} // namespace tesra::crypto
