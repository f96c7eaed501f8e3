/*
 * Settles which of two versions of an item stands by comparing SHA-256 digests of their contents,
 * so swapping the two sides never makes both win.
 */
#include "data/sync/engine/version_order.h"

#include "data/sync/push/item_envelope.h"
#include "util/json/json_value.h"

#include <QCryptographicHash>

namespace tesra::sync {

QByteArray versionDigest(const models::Tesra& item) {
    json::Object version{{QStringLiteral("created_at"), item.createdAt},
                         {QStringLiteral("byte_size"), item.byteSize},
                         {QStringLiteral("promoted"), item.promoted}};
    // Set only when there is a blob, so a version without one hashes no "blob_key" field at all.
    if (item.blobKey) version.set(QStringLiteral("blob_key"), *item.blobKey);
    version.set(QStringLiteral("payload"), itemPayload(item));
    return QCryptographicHash::hash(json::writeUtf8(version), QCryptographicHash::Sha256);
}

bool outranks(const models::Tesra& pulled, const models::Tesra& local) {
    return versionDigest(pulled) > versionDigest(local);
}

} // namespace tesra::sync
