#pragma once

#include "util/json/json_value.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace tesra::crypto {

struct SealedShare {
    QString keyFragment; // base64url of the 32-byte key without "=", 43 characters; only ever in a URL fragment
    QByteArray wire;     // nonce (12) || AES-256-GCM ciphertext || tag (16); what the server stores
};

// Seals the content of a share link under a fresh key that never reaches the server: the caller uploads
// `wire` under the share id and appends "#" + keyFragment to the link the server returns. AES-256-GCM,
// so that any browser can open a link with WebCrypto alone.
class ShareCrypto {
public:
    ShareCrypto() = delete;

    static QCoro::Task<SealedShare> seal(QString shareId, json::Object payload);
    [[nodiscard]] static SealedShare sealSync(const QString& shareId, const json::Object& payload);
    [[nodiscard]] static QString _b64url(QByteArrayView bytes);
};

} // namespace tesra::crypto
