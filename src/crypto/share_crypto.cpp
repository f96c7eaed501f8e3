/*
 * Seals a JSON payload under a key and nonce drawn anew on each call, with a label built from the
 * share id. The key leaves as link text, the nonce and sealed bytes as one buffer.
 */
#include "crypto/share_crypto.h"

#include "crypto/aes256_gcm.h"
#include "crypto/base64.h"
#include "crypto/domain_labels.h"
#include "crypto/secure_random.h"

namespace tesra::crypto {

QString ShareCrypto::_b64url(QByteArrayView bytes) { return toBase64UrlUnpadded(bytes); }

SealedShare ShareCrypto::sealSync(const QString& shareId, const json::Object& payload) {
    const SecretBytes key = SecureRandom::secretBytes(aes256gcm::kKeyBytes);
    const QByteArray nonce = SecureRandom::bytes(aes256gcm::kNonceBytes);
    QByteArray plaintext = json::writeUtf8(json::Value(payload));
    const QByteArray sealed =
        aes256gcm::seal(key.view(), nonce, plaintext, labels::withSuffix(labels::kShare, shareId));
    wipeBytes(plaintext);
    return SealedShare{.keyFragment = _b64url(key.view()), .wire = nonce + sealed};
}

// Nothing is awaited here, so the sealing runs on the calling thread.
QCoro::Task<SealedShare> ShareCrypto::seal(QString shareId, json::Object payload) {
    co_return sealSync(shareId, payload);
}

} // namespace tesra::crypto
