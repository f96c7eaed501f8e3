#pragma once

#include "crypto/secret_bytes.h"
#include "crypto/x25519.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tesra::account {

// The cryptography of device pairing: ephemeral X25519 keys sealed on the relay under the channel key that
// only the QR text or the typed code carries, the agreed channel key with its 4-digit comparison code (SAS),
// the sealed master key, and the derivations of typed codes. Every label is fixed for all devices
// (crypto::labels).
class PairingCrypto {
public:
    PairingCrypto() = delete;

    static constexpr qsizetype kKeyBytes = 32;
    // A sealed message: 24-byte nonce, ciphertext, 16-byte tag.
    static constexpr qsizetype kSealedOverhead = 40;

    struct Channel {
        crypto::SecretBytes ckey;
        QString sas; // 4 decimal digits
    };
    struct CodeDerivation {
        crypto::SecretBytes channelKey;
        QString pairingId; // 32 lower-case hex digits
    };

    [[nodiscard]] static crypto::X25519KeyPair newEphemeral() { return crypto::X25519KeyPair::generate(); }
    [[nodiscard]] static QByteArray publicBytes(const crypto::X25519KeyPair& pair) { return pair.publicKey; }
    // X25519 of the own private key and the peer's public key. A low-order peer key (a secret every
    // attacker knows) or one of the wrong length is PairingFormatError "bad pubkey on channel".
    [[nodiscard]] static crypto::SecretBytes sharedSecret(const crypto::SecretBytes& privateKey,
                                                          QByteArrayView peerPublicKey);

    [[nodiscard]] static QByteArray sealPub(const crypto::SecretBytes& channelKey, const QString& pairingId,
                                            QByteArrayView publicKey);
    [[nodiscard]] static std::optional<QByteArray> openPub(const crypto::SecretBytes& channelKey,
                                                           const QString& pairingId, QByteArrayView sealed);
    // Seals {"v":1,"mk":base64} under the agreed key.
    [[nodiscard]] static QByteArray sealMk(const crypto::SecretBytes& ckey, const QString& pairingId,
                                           const crypto::SecretBytes& masterKey);
    // The master-key message's bytes; none when it does not open.
    [[nodiscard]] static std::optional<QByteArray> openMk(const crypto::SecretBytes& ckey, const QString& pairingId,
                                                          QByteArrayView sealed);

    // Both sides pass the new device's public key first and the trusted device's last, whatever their role,
    // so they hash the same bytes.
    [[nodiscard]] static Channel deriveChannel(const crypto::SecretBytes& channelKey, QByteArrayView newPublicKey,
                                               const QString& pairingId, const crypto::SecretBytes& sharedSecret,
                                               QByteArrayView trustedPublicKey);
    [[nodiscard]] static crypto::SecretBytes randomChannelKey();

    // ---- Typed codes and QR texts ----
    // SHA-256 of the hint label and the account id, Crockford-encoded (52 symbols).
    [[nodiscard]] static QString accountHint(const QString& accountId);
    // The 2-symbol checksum of an 18-character code core.
    [[nodiscard]] static QString codeChecksum(const QString& core);
    [[nodiscard]] static CodeDerivation deriveCode(const QString& core);
    // "tesra-pair:v1:<id>:<channel key>:"
    [[nodiscard]] static QString buildQr(const QString& pairingId, const crypto::SecretBytes& channelKey);
    // "tesra-pair:v2:<id>:<channel key>:<8-symbol hint>:"
    [[nodiscard]] static QString buildQrV2(const QString& pairingId, const crypto::SecretBytes& channelKey,
                                           const QString& hint);

    // ---- Building blocks ----
    [[nodiscard]] static crypto::SecretBytes hkdf(QByteArrayView inputKeyMaterial, QByteArrayView salt,
                                                  QByteArrayView info, qsizetype length);
    // A fresh nonce, then the XChaCha20-Poly1305 ciphertext with the label as associated data, then the tag.
    [[nodiscard]] static QByteArray seal(QByteArrayView key, QByteArrayView label, QByteArrayView plaintext);
    // None for fewer than 40 bytes or a failed authentication.
    [[nodiscard]] static std::optional<QByteArray> open(QByteArrayView key, QByteArrayView label,
                                                        QByteArrayView sealed);
};

} // namespace tesra::account
