// Blob files and share links. The blob folder is "tesra_blobs" beside the cache file; a blob key or attachment
// id from an envelope names a file only when it is safe as a file name, so a server can never make this
// repository read or write outside that folder.
#include "data/repo/worker/worker_repo.h"

#include "crypto/share_crypto.h"
#include "crypto/tesra_crypto.h"
#include "data/repo/blobs/blob_key.h"
#include "data/sync/api/api_client.h"
#include "data/sync/blobs/blob_upload.h"
#include "data/sync/jobs/sync_jobs.h"
#include "models/files/attachment_bundle.h"
#include "util/files/atomic_write.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace tesra::repo {

using namespace std::chrono_literals;

namespace {

ShareException shareFailure(const char* sentence) { return ShareException(QString::fromUtf8(sentence)); }

std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

} // namespace

QString WorkerRepo::ensureBlobDir() {
    if (!m_blobDir) {
        const QString dir = QDir(m_deps.supportDir).filePath(QStringLiteral("tesra_blobs"));
        QDir().mkpath(dir);
        m_blobDir = dir;
    }
    return *m_blobDir;
}

std::optional<QString> WorkerRepo::blobFile(const std::optional<QString>& key) const {
    if (!m_blobDir || !key || !isSafeBlobKey(*key)) return std::nullopt;
    return QDir(*m_blobDir).filePath(*key);
}

std::optional<QString> WorkerRepo::attachmentFile(const std::optional<QString>& key, const QString& id) const {
    if (!blobFile(key) || !isSafeAttachmentId(id)) return std::nullopt;
    return QDir(*m_blobDir).filePath(QStringLiteral("att_%1_%2").arg(*key, id));
}

void WorkerRepo::unpackBundle(const Tesra& item) const {
    const auto path = blobFile(item.blobKey);
    if (!path || item.attachments.isEmpty() || !QFile::exists(*path)) return;
    const auto bundle = readWhole(*path);
    if (!bundle) return;
    for (const models::Attachment& attachment : item.attachments) {
        const auto target = attachmentFile(item.blobKey, attachment.id);
        if (!target || QFile::exists(*target)) continue;
        if (const auto bytes = files::sliceAttachment(*bundle, item.attachments, attachment.id))
            (void)files::writeFileAtomically(*target, *bytes);
    }
}

QCoro::Task<bool> WorkerRepo::ensureBlob(Tesra item) {
    if (!item.blobKey || !m_masterKey) co_return false;
    ensureBlobDir();
    const auto path = blobFile(item.blobKey);
    if (!path) co_return false; // a key that is no safe file name has no file here
    if (QFile::exists(*path)) {
        unpackBundle(item);
        co_return true;
    }
    const QString key = *item.blobKey;
    if (m_downloads.contains(key)) co_return false;
    m_downloads.insert(key);
    const auto alive = m_lifetime.watch();
    bool opened = false;
    try {
        sync::ApiRequest call = request("GET", QStringLiteral("/blob/") + sync::pathSegment(key), 600s);
        const sync::ApiResponse answer = co_await m_deps.api.send(std::move(call));
        if (answer.status == 200) {
            QHash<QString, QString> attachmentPaths;
            for (const models::Attachment& attachment : item.attachments) {
                if (const auto target = attachmentFile(item.blobKey, attachment.id))
                    attachmentPaths.insert(attachment.id, *target);
            }
            opened =
                co_await sync::openBlobToFile(*m_masterKey, key, answer.body, *path, attachmentPaths, item.attachments);
        }
    } catch (const std::exception&) {
        opened = false;
    }
    co_await alive;
    m_downloads.remove(key);
    co_return opened;
}

QCoro::Task<std::optional<QByteArray>> WorkerRepo::blobBytes(Tesra item) {
    if (!item.blobKey) co_return std::nullopt;
    const auto alive = m_lifetime.watch();
    const bool present = co_await ensureBlob(item);
    co_await alive;
    const auto path = blobFile(item.blobKey);
    if (!present || !path) co_return std::nullopt;
    co_return readWhole(*path);
}

QCoro::Task<std::optional<QByteArray>> WorkerRepo::snapshotBlob(Tesra item) {
    const auto path = blobFile(item.blobKey);
    if (!path || !QFile::exists(*path)) co_return std::nullopt;
    co_return readWhole(*path);
}

std::optional<QString> WorkerRepo::cachedBlobPath(const Tesra& item) const {
    const auto path = blobFile(item.blobKey);
    return path && QFile::exists(*path) ? path : std::nullopt;
}

std::optional<QString> WorkerRepo::attachmentPath(const Tesra& item, const QString& attachmentId) const {
    const auto path = attachmentFile(item.blobKey, attachmentId);
    return path && QFile::exists(*path) ? path : std::nullopt;
}

std::optional<QString> WorkerRepo::localImagePath(const Tesra& item) const {
    if (item.kind != models::Kind::photo) return std::nullopt;
    return cachedBlobPath(item);
}

QCoro::Task<ShareLink> WorkerRepo::createShare(Tesra item, bool oneView, qint64 lifetimeSecs) {
    if (!canShare()) throw shareFailure("Sign in to create share links.");
    const auto alive = m_lifetime.watch();
    json::Object payload{{QStringLiteral("v"), 1}};
    if (item.kind == models::Kind::string) {
        if (!item.content || item.content->isEmpty()) throw shareFailure("Nothing to share in this item.");
        payload.set(QStringLiteral("kind"), QStringLiteral("text"));
        payload.set(QStringLiteral("text"), *item.content);
    } else {
        const bool image = item.kind == models::Kind::photo;
        const std::optional<QString> mime = item.mime;
        const std::optional<QString> name = item.filename;
        const std::optional<QByteArray> bytes = co_await blobBytes(std::move(item));
        co_await alive;
        if (!bytes) throw shareFailure("This item's content isn't available on this device yet.");
        payload.set(QStringLiteral("kind"), image ? QStringLiteral("image") : QStringLiteral("file"));
        if (mime) payload.set(QStringLiteral("mime"), *mime);
        if (name) payload.set(QStringLiteral("name"), *name);
        payload.set(QStringLiteral("data"), QString::fromLatin1(bytes->toBase64()));
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString shareId = crypto::ShareCrypto::_b64url(crypto::TesraCrypto::_randomBytes(16));
        const crypto::SealedShare sealed = co_await crypto::ShareCrypto::seal(shareId, payload);
        co_await alive;
        sync::ApiRequest call = shareRequest(shareId, lifetimeSecs, oneView, sealed.wire);
        const sync::ApiResponse answer = co_await m_deps.api.send(std::move(call));
        co_await alive;
        switch (answer.status) {
        case 200: {
            const auto body = answer.object();
            if (!body) throw json::TypeError("the share answer is not a JSON object");
            co_return ShareLink{.url = body->value(QStringLiteral("url")).stringOr() + u'#' + sealed.keyFragment,
                                .expiresAt = qint64(std::trunc(body->value(QStringLiteral("expires_at")).doubleOr(0))),
                                .oneView = oneView};
        }
        case 409:
            continue; // the id is taken: a new id and a new key
        case 401:
            throw shareFailure("Sign-in expired. Reconnect sync and try again.");
        case 429:
            throw shareFailure("Slow down a little. Try again in a minute.");
        default:
            throw shareFailure("Couldn't create the link. Check your connection and try again.");
        }
    }
    throw shareFailure("Couldn't create the link. Try again.");
}

sync::ApiRequest WorkerRepo::shareRequest(const QString& shareId, qint64 lifetimeSecs, bool oneView,
                                          const QByteArray& sealed) const {
    sync::QueryItems query{{QStringLiteral("id"), shareId}, {QStringLiteral("ttl"), QString::number(lifetimeSecs)}};
    if (oneView) query.append({QStringLiteral("views"), QStringLiteral("1")});
    // Large bodies on slow links get the time they need; small ones fail fast.
    return request("POST", QStringLiteral("/share"), sync::netTimeoutForBytes(sealed.size()), query).withBytes(sealed);
}

} // namespace tesra::repo
