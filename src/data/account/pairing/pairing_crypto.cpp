/*
 * Provides the cryptographic steps that both devices of a pairing must compute identically. The
 * code's core yields the pairing id and channel key, the channel key seals the exchanged public
 * keys, and the X25519 secret combined with the channel key yields the key that seals the master
 * key. Each purpose has its own label, so a value made for one step does not pass in another;
 * changing a label or the order of inputs on one device alone breaks the pairing.
 */
#include "data/account/pairing/pairing_crypto.h"

#include "crypto/base64.h"
#include "crypto/crockford.h"
#include "crypto/domain_labels.h"
#include "crypto/hkdf_sha256.h"
#include "crypto/secure_random.h"
#include "crypto/sha256.h"
#include "crypto/xchacha20_poly1305.h"
#include "data/account/pairing/pairing_errors.h"
#include "util/json/json_value.h"

#include <QCryptographicHash>

namespace tesra::account {

namespace labels = crypto::labels;
namespace aead = crypto::xchacha20poly1305;

// A key of the wrong length and one for which no shared secret can be computed give the same
// error, since in both cases the peer's key is unusable.
crypto::SecretBytes PairingCrypto::sharedSecret(const crypto::SecretBytes& privateKey, QByteArrayView peerPublicKey) {
    const QString bad = QStringLiteral("bad pubkey on channel");
    if (peerPublicKey.size() != crypto::X25519KeyPair::kKeyBytes) throw PairingFormatError(bad);
    std::optional<crypto::SecretBytes> shared = crypto::x25519SharedSecret(privateKey, peerPublicKey);
    if (!shared) throw PairingFormatError(bad);
    return std::move(*shared);
}

// Draws a fresh random nonce for each message and puts it in front of the ciphertext, where open()
// expects it. A nonce must not repeat under one key, and at XChaCha20's 24 bytes random choice
// makes that negligible.
QByteArray PairingCrypto::seal(QByteArrayView key, QByteArrayView label, QByteArrayView plaintext) {
    const QByteArray nonce = crypto::SecureRandom::bytes(aead::kNonceBytes);
    return nonce + aead::seal(key, nonce, plaintext, label);
}

std::optional<QByteArray> PairingCrypto::open(QByteArrayView key, QByteArrayView label, QByteArrayView sealed) {
    // The length is checked before slicing, because first() and sliced() require the bytes to
    // exist. Input that is too short gives none, just as a failed authentication does.
    if (sealed.size() < kSealedOverhead) return std::nullopt;
    return aead::open(key, sealed.first(aead::kNonceBytes), sealed.sliced(aead::kNonceBytes), label);
}

crypto::SecretBytes PairingCrypto::hkdf(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info,
                                        qsizetype length) {
    return crypto::hkdfSha256(inputKeyMaterial, salt, info, length);
}

QByteArray PairingCrypto::sealPub(const crypto::SecretBytes& channelKey, const QString& pairingId,
                                  QByteArrayView publicKey) {
    // The pairing id is part of the label, so a public key sealed for one pairing does not open in
    // another. openPub has to build the very same label.
    return seal(channelKey.view(), labels::withSuffix(labels::kPairKeyExchange, pairingId), publicKey);
}

std::optional<QByteArray> PairingCrypto::openPub(const crypto::SecretBytes& channelKey, const QString& pairingId,
                                                 QByteArrayView sealed) {
    return open(channelKey.view(), labels::withSuffix(labels::kPairKeyExchange, pairingId), sealed);
}

QByteArray PairingCrypto::sealMk(const crypto::SecretBytes& ckey, const QString& pairingId,
                                 const crypto::SecretBytes& masterKey) {
    QByteArray message = json::writeUtf8(
        json::Object{{QStringLiteral("v"), 1}, {QStringLiteral("mk"), crypto::toBase64(masterKey.view())}});
    const QByteArray sealed = seal(ckey.view(), labels::withSuffix(labels::kPairMasterKey, pairingId), message);
    // The serialised message contains the master key in base64, so this buffer is wiped as soon as
    // it has been sealed.
    crypto::wipeBytes(message);
    return sealed;
}

std::optional<QByteArray> PairingCrypto::openMk(const crypto::SecretBytes& ckey, const QString& pairingId,
                                                QByteArrayView sealed) {
    return open(ckey.view(), labels::withSuffix(labels::kPairMasterKey, pairingId), sealed);
}

// Derives the sealing key and the four-digit comparison code. Both devices pass the new device's
// public key and the trusted device's in the same roles, whichever of them is calling; swapping
// them would make the codes differ.
PairingCrypto::Channel PairingCrypto::deriveChannel(const crypto::SecretBytes& channelKey, QByteArrayView newPublicKey,
                                                    const QString& pairingId, const crypto::SecretBytes& sharedSecret,
                                                    QByteArrayView trustedPublicKey) {
    // The key depends on both secrets: knowing the channel key alone, as anyone who has read the
    // code does, is not enough to derive it.
    QByteArray material = sharedSecret.exposeCopy() + channelKey.exposeCopy();
    crypto::SecretBytes ckey = hkdf(material, pairingId.toUtf8(), QByteArrayView(labels::kPairChannel), kKeyBytes);
    crypto::wipeBytes(material);

    // The digest covers both public keys, so if one was replaced on the way, the two devices will
    // almost certainly show different codes.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(QByteArrayView(labels::kPairSas));
    digest.addData(newPublicKey);
    digest.addData(trustedPublicKey);
    digest.addData(sharedSecret.view());
    digest.addData(channelKey.view());
    const QByteArray hash = digest.result();
    // The first four bytes are read as a big-endian number. The quint8 casts matter where char is
    // signed: a byte of 0xFF would otherwise widen to 0xFFFFFFFF and overwrite the higher bytes.
    const quint32 number = (quint32(quint8(hash[0])) << 24) | (quint32(quint8(hash[1])) << 16) |
                           (quint32(quint8(hash[2])) << 8) | quint32(quint8(hash[3]));
    // The last four decimal digits are shown, padded with zeros: bytes 00 01 E2 40 are 123456 and
    // give "3456", while 00 00 00 2A gives "0042".
    return {.ckey = std::move(ckey), .sas = QStringLiteral("%1").arg(number % 10'000, 4, 10, QChar(u'0'))};
}

crypto::SecretBytes PairingCrypto::randomChannelKey() { return crypto::SecureRandom::secretBytes(kKeyBytes); }

QString PairingCrypto::accountHint(const QString& accountId) {
    return crypto::Crockford::encode(crypto::sha256(labels::withSuffix(labels::kCodeAccountHint, accountId)));
}

// Two symbols carry 10 bits, so a random typing error goes unnoticed about once in 1024 times.
// This catches mistakes and authenticates nothing.
QString PairingCrypto::codeChecksum(const QString& core) {
    return crypto::Crockford::encode(crypto::sha256(labels::withSuffix(labels::kCodeChecksum, core))).left(2);
}

PairingCrypto::CodeDerivation PairingCrypto::deriveCode(const QString& core) {
    const QByteArray material = core.toUtf8();
    const QByteArrayView salt(labels::kCodeSalt);
    // The id and the channel key come from the same core under different info labels, so the id
    // can be sent to the relay without revealing the key. Its 16 bytes become 32 hex digits.
    const crypto::SecretBytes id = hkdf(material, salt, QByteArrayView(labels::kCodePairingIdInfo), 16);
    return {.channelKey = hkdf(material, salt, QByteArrayView(labels::kCodeChannelKeyInfo), kKeyBytes),
            .pairingId = QString::fromLatin1(id.view().toByteArray().toHex())};
}

// The text carries the channel key itself, so it is as secret as the key. Crockford symbols
// include no colon, so the key field cannot be split by mistake.
QString PairingCrypto::buildQr(const QString& pairingId, const crypto::SecretBytes& channelKey) {
    return QStringLiteral("tesra-pair:v1:") + pairingId + u':' + crypto::Crockford::encode(channelKey.view()) + u':';
}

// Differs from the v1 text in its version tag and in the hint, which goes before the closing
// colon.
QString PairingCrypto::buildQrV2(const QString& pairingId, const crypto::SecretBytes& channelKey, const QString& hint) {
    return QStringLiteral("tesra-pair:v2:") + pairingId + u':' + crypto::Crockford::encode(channelKey.view()) + u':' +
           hint + u':';
}

} // namespace tesra::account
