#pragma once

#include "crypto/secret_bytes.h"
#include "util/json/json_value.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace tesra::crypto {

struct KeyParamsAndMasterKey {
    json::Object keyParams;
    SecretBytes masterKey;
};

// The vault's key hierarchy and envelopes. A random 32-byte master key seals items, AI records and blobs
// (XChaCha20-Poly1305, each bound to a label and the item uid or blob key); the server only ever sees it
// wrapped under a key derived from the vault passphrase (Argon2id).
//
// Contract of every open: std::nullopt when authentication fails (wrong key, wrong uid, tampered bytes),
// CryptoFormatError only for malformed input. The coroutines are what the UI loop calls; the ...Sync forms
// are the same operations for background jobs. All of them are pure and safe from several threads.
class TesraCrypto {
public:
    TesraCrypto() = delete;

    static constexpr qsizetype kMasterKeyBytes = 32;
    static constexpr qsizetype kSaltBytes = 16;
    static constexpr qsizetype kNonceBytes = 24;
    static constexpr qsizetype kFingerprintBytes = 8;

    // Key hierarchy. Each costs one Argon2id derivation, which runs on a worker thread.
    static QCoro::Task<KeyParamsAndMasterKey> createKeyParams(QString passphrase);
    // The master key, or std::nullopt when the passphrase does not open it or what opens is not a 32-byte
    // key. Missing, non-text or non-base64 fields throw CryptoFormatError before anything is derived.
    static QCoro::Task<std::optional<SecretBytes>> unwrapMasterKey(json::Object keyParams, QString passphrase);
    // New keyparams (new salt, new nonce) for an existing key: passphrase change, recovery-kit sign-in.
    static QCoro::Task<json::Object> _wrapMk(SecretBytes masterKey, QString passphrase);
    [[nodiscard]] static json::Object wrapMkSync(const SecretBytes& masterKey, const QString& passphrase);
    [[nodiscard]] static std::optional<SecretBytes> unwrapMasterKeySync(const json::Object& keyParams,
                                                                        const QString& passphrase);

    // Argon2id with the vault parameters over the passphrase's UTF-8 bytes exactly as typed. Slow.
    [[nodiscard]] static SecretBytes deriveKek(const QString& passphrase, QByteArrayView salt);
    // First 8 bytes of SHA-256(fingerprint label || key): lets a device check a key against an account.
    [[nodiscard]] static QByteArray mkFingerprint(const SecretBytes& masterKey);
    // Whether an account's "mk_fp" (decoded) is this key's fingerprint; compares every byte, whatever differs.
    [[nodiscard]] static bool fingerprintMatches(const SecretBytes& masterKey, QByteArrayView fingerprint);
    // The bearer token of a self-hosted server: the same passphrase gives the same token on every device
    // (a fixed salt on purpose), 43 base64url characters. Slow.
    [[nodiscard]] static QString deriveSelfHostToken(const QString& passphrase);

    // Item envelopes {"n", "ct"}; the record to open carries "uid", "n" and "ct".
    static QCoro::Task<json::Object> sealTesraPayload(SecretBytes masterKey, QString uid, json::Object payload);
    static QCoro::Task<std::optional<json::Object>> openTesraPayload(SecretBytes masterKey, json::Object record);
    [[nodiscard]] static json::Object sealTesraPayloadSync(const SecretBytes& masterKey, const QString& uid,
                                                           const json::Object& payload);
    [[nodiscard]] static std::optional<json::Object> openTesraPayloadSync(const SecretBytes& masterKey,
                                                                          const json::Object& record);

    // AI-record envelopes. Opening is lenient: bad base64, a short sealed part, bad UTF-8 or JSON that is
    // not an object also give std::nullopt; only a nonce of the wrong length throws.
    [[nodiscard]] static json::Object sealAiPayloadSync(const SecretBytes& masterKey, const QString& uid,
                                                        const json::Object& payload);
    [[nodiscard]] static std::optional<json::Object> openAiPayloadSync(const SecretBytes& masterKey, const QString& uid,
                                                                       const QString& n, const QString& ct);

    // Blobs: nonce (24) || ciphertext || tag (16), exactly 40 bytes longer than the plain bytes. Opening
    // fewer than 24 bytes gives std::nullopt; 24 to 39 bytes throw ("ciphertext too short").
    static QCoro::Task<QByteArray> sealBlob(SecretBytes masterKey, QString blobKey, QByteArray plain);
    static QCoro::Task<std::optional<QByteArray>> openBlob(SecretBytes masterKey, QString blobKey, QByteArray sealed);
    [[nodiscard]] static QByteArray sealBlobSync(const SecretBytes& masterKey, const QString& blobKey,
                                                 QByteArrayView plain);
    [[nodiscard]] static std::optional<QByteArray> openBlobSync(const SecretBytes& masterKey, const QString& blobKey,
                                                                QByteArrayView sealed);

    // XChaCha20-Poly1305 with the label's UTF-8 bytes as associated data: ciphertext || tag.
    [[nodiscard]] static QByteArray _seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                                          const QByteArray& label);
    // std::nullopt on a bad tag; CryptoFormatError for under 16 bytes ("ciphertext too short").
    [[nodiscard]] static std::optional<QByteArray> _open(QByteArrayView key, QByteArrayView nonce,
                                                         QByteArrayView sealed, const QByteArray& label);
    [[nodiscard]] static QByteArray _randomNonce();
    [[nodiscard]] static QByteArray _randomBytes(qsizetype count);
};

} // namespace tesra::crypto
