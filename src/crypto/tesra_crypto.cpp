/*
 * Wraps the master key under a passphrase and uses it to seal and open items, AI records and
 * blobs. A passphrase and salt go through deriveKek to the key that wraps the master key; the
 * master key then goes to _seal and _open directly, with a label that must be the same on both
 * sides. JSON envelopes keep nonce and sealed bytes in separate base64 fields, while a blob
 * carries its nonce in front. Wrapping and unwrapping coroutines hand their work to a background
 * job; the payload and blob coroutines run the Sync form in place. Changing a label or the Argon2
 * parameters makes existing data impossible to open.
 */
#include "crypto/tesra_crypto.h"

#include "crypto/argon2id.h"
#include "crypto/background.h"
#include "crypto/base64.h"
#include "crypto/crypto_error.h"
#include "crypto/domain_labels.h"
#include "crypto/secure_random.h"
#include "crypto/sha256.h"
#include "crypto/xchacha20_poly1305.h"

#include <QStringDecoder>

#include <string>

namespace tesra::crypto {

namespace {

// The text of a required field; absent or another type is malformed input.
const QString& textField(const json::Object& object, const QString& key) {
    const json::Value* value = object.find(key);
    if (!value || !value->isString())
        throw CryptoFormatError("field \"" + key.toStdString() + "\" is missing or not text");
    // The reference points into the object, which must outlive its use.
    return value->toString();
}

QByteArray base64Field(const json::Object& object, const QString& key) {
    return fromBase64(textField(object, key), key.toUtf8().constData());
}

// Strict UTF-8: a payload that is not valid UTF-8 was not written by us.
std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy proxy, and the conversion to QString does the work. With auto here,
    // hasError() would be asked before anything was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

std::optional<json::Object> parseObject(const QString& text) {
    // Bad JSON and JSON of another type look the same to the caller, which decides whether that is
    // an error: items throw, AI records give std::nullopt.
    std::optional<json::Value> value = json::tryParse(text);
    if (!value || !value->isObject()) return std::nullopt;
    return value->toObject();
}

// Shared by items and AI records. The caller's label ties the envelope to its kind and uid, so
// opening has to rebuild the same label.
json::Object sealPayload(const SecretBytes& masterKey, const QByteArray& label, const json::Object& payload) {
    const QByteArray nonce = TesraCrypto::_randomNonce();
    QByteArray plaintext = json::writeUtf8(json::Value(payload));
    const QByteArray sealed = TesraCrypto::_seal(masterKey.view(), nonce, plaintext, label);
    wipeBytes(plaintext);
    return json::Object{{QStringLiteral("n"), toBase64(nonce)}, {QStringLiteral("ct"), toBase64(sealed)}};
}

// The job owns its key and passphrase through the captures, so it does not depend on the lifetime
// of the coroutine that started it.
QFuture<BackgroundOutcome<json::Object>> wrapInBackground(SecretBytes masterKey, QString passphrase) {
    return startInBackground([masterKey = std::move(masterKey), passphrase = std::move(passphrase)] {
        return TesraCrypto::wrapMkSync(masterKey, passphrase);
    });
}

QFuture<BackgroundOutcome<std::optional<SecretBytes>>> unwrapInBackground(json::Object keyParams, QString passphrase) {
    return startInBackground([keyParams = std::move(keyParams), passphrase = std::move(passphrase)] {
        return TesraCrypto::unwrapMasterKeySync(keyParams, passphrase);
    });
}

// The intermediate UTF-8 array is wiped here, and the returned copy wipes itself when it is
// destroyed.
SecretBytes passphraseBytes(const QString& passphrase) {
    QByteArray utf8 = passphrase.toUtf8();
    SecretBytes bytes(utf8);
    wipeBytes(utf8);
    return bytes;
}

} // namespace

QByteArray TesraCrypto::_randomBytes(qsizetype count) { return SecureRandom::bytes(count); }

QByteArray TesraCrypto::_randomNonce() { return SecureRandom::bytes(kNonceBytes); }

QByteArray TesraCrypto::_seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                              const QByteArray& label) {
    return xchacha20poly1305::seal(key, nonce, plaintext, label);
}

std::optional<QByteArray> TesraCrypto::_open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                             const QByteArray& label) {
    return xchacha20poly1305::open(key, nonce, sealed, label);
}

SecretBytes TesraCrypto::deriveKek(const QString& passphrase, QByteArrayView salt) {
    // The temporary from passphraseBytes lives until the end of this statement, so its view stays
    // valid for the whole derivation and the bytes are wiped right after it.
    return argon2id(passphraseBytes(passphrase).view(), salt, kVaultArgon2);
}

QByteArray TesraCrypto::mkFingerprint(const SecretBytes& masterKey) {
    // The label goes in front of the key, so this digest differs from the plain SHA-256 of the key
    // that a recovery kit takes its checksum from.
    return sha256(labels::kFingerprint, masterKey.view()).first(kFingerprintBytes);
}

bool TesraCrypto::fingerprintMatches(const SecretBytes& masterKey, QByteArrayView fingerprint) {
    // Both sides become SecretBytes to get its constant-time comparison. A fingerprint of another
    // length simply does not match.
    return SecretBytes(mkFingerprint(masterKey)) == SecretBytes(fingerprint);
}

// Salt and nonce are new on each call, so wrapping one key twice with the same passphrase gives
// different records. Both are stored beside the wrapped key because unwrapping needs them; the
// 32-byte key becomes 48 bytes with its tag.
json::Object TesraCrypto::wrapMkSync(const SecretBytes& masterKey, const QString& passphrase) {
    // A wrapped key of another length would unwrap to something we refuse to use; never store one.
    if (masterKey.size() != kMasterKeyBytes) throw CryptoFormatError("master key must be 32 bytes");
    const QByteArray salt = SecureRandom::bytes(kSaltBytes);
    const SecretBytes kek = deriveKek(passphrase, salt);
    const QByteArray nonce = _randomNonce();
    const QByteArray wrapped = _seal(kek.view(), nonce, masterKey.view(), labels::kMasterKeyWrap);
    return json::Object{
        {QStringLiteral("v"), 1},
        {QStringLiteral("salt"), toBase64(salt)},
        {QStringLiteral("argon2"), json::Object{{QStringLiteral("m_kib"), kVaultArgon2.memoryKib},
                                                {QStringLiteral("t"), kVaultArgon2.passes},
                                                {QStringLiteral("p"), kVaultArgon2.lanes}}},
        {QStringLiteral("mk_nonce"), toBase64(nonce)},
        {QStringLiteral("wrapped_mk"), toBase64(wrapped)},
        {QStringLiteral("mk_fp"), toBase64(mkFingerprint(masterKey))},
    };
}

std::optional<SecretBytes> TesraCrypto::unwrapMasterKeySync(const json::Object& keyParams, const QString& passphrase) {
    // Read every field before the slow derivation, so malformed keyparams fail at once. The stored "argon2"
    // record and "v" are deliberately not consulted: the built-in parameters always apply.
    const QByteArray salt = base64Field(keyParams, QStringLiteral("salt"));
    const QByteArray nonce = base64Field(keyParams, QStringLiteral("mk_nonce"));
    const QByteArray wrapped = base64Field(keyParams, QStringLiteral("wrapped_mk"));
    if (nonce.size() != kNonceBytes) throw CryptoFormatError("mk_nonce must be 24 bytes");
    // Exactly 16 bytes pass this check: that is a tag around an empty plaintext, which the length
    // check after opening turns away.
    if (wrapped.size() < xchacha20poly1305::kTagBytes) throw CryptoFormatError("ciphertext too short");
    const SecretBytes kek = deriveKek(passphrase, salt);
    std::optional<QByteArray> opened = _open(kek.view(), nonce, wrapped, labels::kMasterKeyWrap);
    // The tag did not verify, which a wrong passphrase and altered bytes both cause; the two
    // cannot be told apart here.
    if (!opened) return std::nullopt;
    SecretBytes key(*opened);
    // The decrypted key now lives in SecretBytes, so the plain array is zeroed before either
    // return below.
    wipeBytes(*opened);
    if (key.size() != kMasterKeyBytes) return std::nullopt;
    return key;
}

QCoro::Task<json::Object> TesraCrypto::_wrapMk(SecretBytes masterKey, QString passphrase) {
    co_return co_await awaitBackground(wrapInBackground(std::move(masterKey), std::move(passphrase)));
}

QCoro::Task<KeyParamsAndMasterKey> TesraCrypto::createKeyParams(QString passphrase) {
    SecretBytes masterKey = SecureRandom::secretBytes(kMasterKeyBytes);
    // The key is copied, not moved, into the job because the result below still has to return it.
    json::Object keyParams = co_await _wrapMk(masterKey, std::move(passphrase));
    co_return KeyParamsAndMasterKey{.keyParams = std::move(keyParams), .masterKey = std::move(masterKey)};
}

QCoro::Task<std::optional<SecretBytes>> TesraCrypto::unwrapMasterKey(json::Object keyParams, QString passphrase) {
    co_return co_await awaitBackground(unwrapInBackground(std::move(keyParams), std::move(passphrase)));
}

QString TesraCrypto::deriveSelfHostToken(const QString& passphrase) {
    // The salt comes from a constant label instead of random bytes, and first(16) cuts the 32-byte
    // digest to the length of a vault salt.
    const QByteArray salt = sha256(labels::kSelfHostSalt).first(16);
    const SecretBytes key = deriveKek(passphrase, salt);
    // The token is a labelled hash of the derived key, not the key itself. Its 32 bytes are 256
    // bits, so at 6 bits per character 42.7 round up to 43.
    return toBase64UrlUnpadded(sha256(labels::kSelfHostToken, key.view()));
}

json::Object TesraCrypto::sealTesraPayloadSync(const SecretBytes& masterKey, const QString& uid,
                                               const json::Object& payload) {
    return sealPayload(masterKey, labels::withSuffix(labels::kItem, uid), payload);
}

std::optional<json::Object> TesraCrypto::openTesraPayloadSync(const SecretBytes& masterKey,
                                                              const json::Object& record) {
    // The uid is read from the record and goes into the label, so a record whose uid was changed
    // after sealing fails authentication.
    const QString& uid = textField(record, QStringLiteral("uid"));
    const QByteArray nonce = base64Field(record, QStringLiteral("n"));
    const QByteArray sealed = base64Field(record, QStringLiteral("ct"));
    // The nonce and sealed lengths are not checked before this call; _open throws
    // CryptoFormatError when the sealed part is shorter than a tag.
    std::optional<QByteArray> plaintext =
        _open(masterKey.view(), nonce, sealed, labels::withSuffix(labels::kItem, uid));
    if (!plaintext) return std::nullopt;
    const std::optional<QString> text = decodeUtf8(*plaintext);
    // Wiping before the check on text means that the throw below also leaves the buffer zeroed.
    wipeBytes(*plaintext);
    // The tag has verified by now, so unreadable content is reported as malformed and not as a
    // wrong key.
    if (!text) throw CryptoFormatError("item payload is not UTF-8");
    std::optional<json::Object> object = parseObject(*text);
    if (!object) throw CryptoFormatError("item payload is not a JSON object");
    return object;
}

json::Object TesraCrypto::sealAiPayloadSync(const SecretBytes& masterKey, const QString& uid,
                                            const json::Object& payload) {
    return sealPayload(masterKey, labels::withSuffix(labels::kAiRecord, uid), payload);
}

std::optional<json::Object> TesraCrypto::openAiPayloadSync(const SecretBytes& masterKey, const QString& uid,
                                                           const QString& n, const QString& ct) {
    const std::optional<QByteArray> nonce = tryFromBase64(n);
    const std::optional<QByteArray> sealed = tryFromBase64(ct);
    // The length is tested here because _open would throw on fewer than 16 bytes, while this
    // method answers damaged records with std::nullopt.
    if (!nonce || !sealed || sealed->size() < xchacha20poly1305::kTagBytes) return std::nullopt;
    std::optional<QByteArray> plaintext =
        _open(masterKey.view(), *nonce, *sealed, labels::withSuffix(labels::kAiRecord, uid));
    if (!plaintext) return std::nullopt;
    const std::optional<QString> text = decodeUtf8(*plaintext);
    wipeBytes(*plaintext);
    // Unlike an item, a record that decrypts to bad UTF-8 or to something other than a JSON object
    // is treated like one that does not open.
    return text ? parseObject(*text) : std::nullopt;
}

QByteArray TesraCrypto::sealBlobSync(const SecretBytes& masterKey, const QString& blobKey, QByteArrayView plain) {
    const QByteArray nonce = _randomNonce();
    // The nonce goes in front so that openBlobSync can cut it off at a fixed offset: 5 plain bytes
    // give 24 + 5 + 16 = 45.
    return nonce + _seal(masterKey.view(), nonce, plain, labels::withSuffix(labels::kBlob, blobKey));
}

std::optional<QByteArray> TesraCrypto::openBlobSync(const SecretBytes& masterKey, const QString& blobKey,
                                                    QByteArrayView sealed) {
    // first() and sliced() below need at least this many bytes.
    if (sealed.size() < kNonceBytes) return std::nullopt;
    return _open(masterKey.view(), sealed.first(kNonceBytes), sealed.sliced(kNonceBytes),
                 labels::withSuffix(labels::kBlob, blobKey));
}

QCoro::Task<json::Object> TesraCrypto::sealTesraPayload(SecretBytes masterKey, QString uid, json::Object payload) {
    // No background job is started, so the sealing occupies the calling thread until it is done.
    co_return sealTesraPayloadSync(masterKey, uid, payload);
}

QCoro::Task<std::optional<json::Object>> TesraCrypto::openTesraPayload(SecretBytes masterKey, json::Object record) {
    // A CryptoFormatError from the Sync form is kept in the task and rethrown where the caller
    // awaits it.
    co_return openTesraPayloadSync(masterKey, record);
}

QCoro::Task<QByteArray> TesraCrypto::sealBlob(SecretBytes masterKey, QString blobKey, QByteArray plain) {
    // This too runs on the calling thread, for a time that grows with the size of the blob.
    co_return sealBlobSync(masterKey, blobKey, plain);
}

QCoro::Task<std::optional<QByteArray>> TesraCrypto::openBlob(SecretBytes masterKey, QString blobKey,
                                                             QByteArray sealed) {
    co_return openBlobSync(masterKey, blobKey, sealed);
}

} // namespace tesra::crypto
