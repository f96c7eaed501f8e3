// Blob files and share links. The blob folder is "tesra_blobs" beside the cache file; a blob key or attachment
// id from an envelope names a file only when it is safe as a file name, so a server can never make this
// repository read or write outside that folder.
#include "data/repo/worker/worker_repo.h"

#include "crypto/tesra_crypto.h"
#include "data/account/actions/share_upload.h"
#include "data/blobs/blob_key.h"
#include "data/sync/api/api_client.h"
#include "data/sync/blobs/blob_upload.h"
#include "data/sync/jobs/sync_jobs.h"
#include "models/files/attachment_bundle.h"
#include "util/files/atomic_write.h"

#include <QDir>
#include <QFile>

namespace tesra::repo {

using namespace std::chrono_literals;

namespace {

// No value means that the file could not be opened; an empty file still gives an empty array.
std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

} // namespace

// Setting m_blobDir is what switches the path lookups on: until the first call here, blobFile
// answers none, so snapshotBlob and cachedBlobPath report nothing even for files left by an
// earlier run.
QString WorkerRepo::ensureBlobDir() {
    if (!m_blobDir) {
        const QString dir = QDir(m_deps.supportDir).filePath(QStringLiteral("tesra_blobs"));
        QDir().mkpath(dir);
        m_blobDir = dir;
    }
    return *m_blobDir;
}

std::optional<QString> WorkerRepo::blobFile(const std::optional<QString>& key) const {
    if (!m_blobDir || !key || !blobs::isSafeBlobKey(*key)) return std::nullopt;
    return QDir(*m_blobDir).filePath(*key);
}

// blobFile is called for its checks alone: once it gives a path, both m_blobDir and key are known
// to be set, so they can be dereferenced below. Key "k1" with id "a2" gives "att_k1_a2", beside
// the blob file "k1".
std::optional<QString> WorkerRepo::attachmentFile(const std::optional<QString>& key, const QString& id) const {
    if (!blobFile(key) || !blobs::isSafeAttachmentId(id)) return std::nullopt;
    return QDir(*m_blobDir).filePath(QStringLiteral("att_%1_%2").arg(*key, id));
}

// Cuts the attachment files out of a bundle that is already on disk. Files that exist are kept, so
// a repeated call adds just the missing ones. An attachment that cannot be cut out or written is
// skipped without an error, and the next call tries it again.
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

// True means that the blob file is on disk. The vault key is required even when the file is
// already there.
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
    // A second caller does not wait for the running download: it gets false at once and has to ask
    // again later. The key goes into the set before the first co_await, so two calls cannot both
    // get past this check.
    if (m_downloads.contains(key)) co_return false;
    m_downloads.insert(key);
    // Taken before the coroutine suspends and awaited before members are used again, because the
    // repository may be destroyed while the request runs.
    const auto alive = m_lifetime.watch();
    bool opened = false;
    try {
        sync::ApiRequest call = request("GET", QStringLiteral("/blob/") + sync::pathSegment(key), 600s);
        const sync::ApiResponse answer = co_await m_deps.api.send(std::move(call));
        if (answer.status == 200) {
            // An attachment whose id is no safe file name is left out of this map, so no path is
            // ever handed on for it.
            QHash<QString, QString> attachmentPaths;
            for (const models::Attachment& attachment : item.attachments) {
                if (const auto target = attachmentFile(item.blobKey, attachment.id))
                    attachmentPaths.insert(attachment.id, *target);
            }
            opened =
                co_await sync::openBlobToFile(*m_masterKey, key, answer.body, *path, attachmentPaths, item.attachments);
        }
    } catch (const std::exception&) {
        // A failure ends as false instead of leaving the coroutine, so control still reaches the
        // remove below. A key left in m_downloads would block this blob for as long as the object
        // lives.
        opened = false;
    }
    co_await alive;
    m_downloads.remove(key);
    co_return opened;
}

// Fetches the blob when it is not on disk, then reads the opened file back. While another caller
// is downloading the same blob, ensureBlob says false and this answers none.
QCoro::Task<std::optional<QByteArray>> WorkerRepo::blobBytes(Tesra item) {
    if (!item.blobKey) co_return std::nullopt;
    const auto alive = m_lifetime.watch();
    const bool present = co_await ensureBlob(item);
    co_await alive;
    // Looked up only now, since ensureBlob is what sets the blob folder on first use; before it,
    // the path could be none.
    const auto path = blobFile(item.blobKey);
    if (!present || !path) co_return std::nullopt;
    co_return readWhole(*path);
}

// Reads only what is on disk: unlike blobBytes it starts no download and needs no vault key. The
// bytes have the form that restore() takes.
QCoro::Task<std::optional<QByteArray>> WorkerRepo::snapshotBlob(Tesra item) {
    const auto path = blobFile(item.blobKey);
    if (!path || !QFile::exists(*path)) co_return std::nullopt;
    co_return readWhole(*path);
}

std::optional<QString> WorkerRepo::cachedBlobPath(const Tesra& item) const {
    const auto path = blobFile(item.blobKey);
    return path && QFile::exists(*path) ? path : std::nullopt;
}

// A bundle on disk is not enough here: the attachment's own file must have been written too.
std::optional<QString> WorkerRepo::attachmentPath(const Tesra& item, const QString& attachmentId) const {
    const auto path = attachmentFile(item.blobKey, attachmentId);
    return path && QFile::exists(*path) ? path : std::nullopt;
}

// Other kinds are turned away because their blob need not be an image; a note from createNote, for
// one, keeps a bundle of files there.
std::optional<QString> WorkerRepo::localImagePath(const Tesra& item) const {
    if (item.kind != models::Kind::photo) return std::nullopt;
    return cachedBlobPath(item);
}

// ---- Uploads ----

void WorkerRepo::queueBlob(const QString& blobKey) {
    // The queue holds keys, not bytes: flushBlobOutbox reads the bytes from the blob folder again,
    // so the file has to stay there until the key is gone. Saving the cache is left to the
    // callers.
    if (!m_blobOutbox.contains(blobKey)) m_blobOutbox.append(blobKey);
}

// A missing vault key is thrown as an ordinary error, not as BlobRejected, so keepAndUpload takes
// it for a passing failure and queues the key.
QCoro::Task<void> WorkerRepo::uploadBlob(QString blobKey, QByteArray bytes) {
    if (!m_masterKey) throw std::runtime_error("no vault key");
    const auto alive = m_lifetime.watch();
    QByteArray sealed = co_await crypto::TesraCrypto::sealBlob(*m_masterKey, blobKey, std::move(bytes));
    co_await alive;
    // A named value, not a temporary in the awaited call: GCC destroys such temporaries twice.
    sync::BlobUpload upload{
        .blobKey = blobKey,
        .urlFor = [base = m_deps.baseUrl](const QString& path) { return sync::joinUrl(base, path); },
        .headers = request("POST", QStringLiteral("/blob"), 0ms).headers,
        .sealed = std::move(sealed)};
    // The address builder holds its own copy of the base URL and does not need the repository. The
    // request built for its headers has a deadline of 0 ms, which plays no part because only the
    // headers are taken from it. No member is used after this call, so the lifetime check is left
    // to the caller.
    co_await sync::uploadBlobWire(m_deps.api, m_deps.timers, std::move(upload));
}

QCoro::Task<void> WorkerRepo::keepAndUpload(Tesra item, QByteArray bytes) {
    ensureBlobDir();
    // A key that is no safe file name has no file here, and so nothing to upload from.
    const auto path = blobFile(item.blobKey);
    if (!path) co_return;
    const auto alive = m_lifetime.watch();
    const QString key = *item.blobKey;
    bool retry = false;
    try {
        // The file comes before the upload, since a queued key is sent again from this file.
        if (!files::writeFileAtomically(*path, bytes)) throw std::runtime_error("the blob file could not be written");
        unpackBundle(item);
        co_await uploadBlob(key, std::move(bytes));
    } catch (const sync::BlobRejected&) {
        // Refused for good: never queued again.
    } catch (const std::exception&) {
        retry = true;
    }
    // C++ allows no co_await inside a catch handler, so the handler only sets a flag, and the
    // queue is touched after this check.
    co_await alive;
    if (retry) queueBlob(key);
}

// Sends the queued blobs in order and stops at the first passing failure. With a, b and c queued,
// where a is sent, b is refused for good and c fails for now, only c stays queued.
QCoro::Task<void> WorkerRepo::flushBlobOutbox() {
    if (!m_masterKey || m_blobOutbox.isEmpty()) co_return;
    const auto alive = m_lifetime.watch();
    ensureBlobDir();
    bool handled = false;
    // The loop runs over a copy, because keys are removed from the live list on the way and others
    // may be added while an upload is suspended; those wait for the next pass.
    const QStringList queued = m_blobOutbox;
    for (const QString& key : queued) {
        const auto path = blobFile(key);
        std::optional<QByteArray> bytes = path ? readWhole(*path) : std::nullopt;
        bool stop = false;
        if (bytes) {
            try {
                co_await uploadBlob(key, std::move(*bytes));
            } catch (const sync::BlobRejected&) {
            } catch (const std::exception&) {
                stop = true;
            }
            co_await alive;
        }
        if (stop) break;
        // Sent, refused for good, or no longer on disk: the key leaves the queue.
        m_blobOutbox.removeAll(key);
        handled = true;
    }
    // When the very first key fails for now, the queue is unchanged and no cache write is needed.
    if (handled) {
        setQueueState();
        co_await saveCache();
    }
}

QCoro::Task<account::ShareLink> WorkerRepo::createShare(Tesra item, bool oneView, qint64 lifetimeSecs) {
    if (!canShare()) throw account::ShareException(QStringLiteral("Sign in to create share links."));
    const auto alive = m_lifetime.watch();
    // blobBytes is passed as a callback, so a blob that is not on disk yet is downloaded when the
    // payload asks for it.
    const json::Object payload = co_await account::sharePayloadOf(
        std::move(item), [this](Tesra shared) { return blobBytes(std::move(shared)); });
    co_await alive;
    // The request is built in a callback because the share id and the size of the sealed body,
    // which sets the deadline, are known only inside postShareLink.
    co_return co_await account::postShareLink(
        m_deps.api, m_deps.clock, payload, oneView, lifetimeSecs,
        [this, lifetimeSecs, oneView](const QString& shareId, const QByteArray& sealed) {
            // Large bodies on slow links get the time they need; small ones fail fast.
            return request("POST", QStringLiteral("/share"), sync::netTimeoutForBytes(sealed.size()),
                           account::shareQuery(shareId, lifetimeSecs, oneView))
                .withBytes(sealed);
        });
}

} // namespace tesra::repo
