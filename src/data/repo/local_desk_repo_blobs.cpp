// The desktop repository's blob files: finding, downloading, opening, unpacking, measuring and dropping local
// copies of the blobs of images, files and attachment bundles.
#include "data/repo/local_desk_repo.h"

#include "crypto/tesra_crypto.h"
#include "data/repo/blobs/blob_downloads.h"
#include "data/repo/blobs/blob_key.h"
#include "data/repo/blobs/blob_rows.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"
#include "models/files/file_type.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <stdexcept>

namespace tesra::repo {

namespace {

Q_LOGGING_CATEGORY(lcBlobs, "tesra.repo.blobs")

constexpr int kRedownloadLimit = 10'000;
constexpr int kPrefetchBatch = 8;
constexpr qsizetype kPrefetchMaxInFlight = 3;

QCoro::Task<std::optional<QByteArray>> openWithVaultKey(crypto::SecretBytes masterKey, QString blobKey,
                                                        QByteArray sealed) {
    try {
        co_return co_await crypto::TesraCrypto::openBlob(masterKey, blobKey, sealed);
    } catch (const std::exception& e) {
        // A body too short to be an envelope is as useless as one that does not authenticate.
        qCWarning(lcBlobs) << "downloaded blob could not be opened:" << e.what();
        co_return std::nullopt;
    }
}

} // namespace

const QSet<QString>& LocalDeskRepo::inFlightBlobs() const { return m_downloads->inFlight(); }

QCoro::Task<bool> LocalDeskRepo::ensureBlob(Tesra item) {
    if (!item.blobKey) co_return false;
    if (m_blobs.pathIfExists(item.blobKey)) co_return true;
    if (!canDownload()) co_return false;
    const QString key = *item.blobKey;
    if (!isSafeBlobKey(key)) {
        qCWarning(lcBlobs) << "refused to download a blob under an unsafe key";
        co_return false;
    }
    auto claim = m_downloads->claim(key);
    if (!claim) co_return false;

    const Lifetime::Watch alive = m_lifetime.watch();
    const auto body = co_await m_downloads->get(*apiUrl(QStringLiteral("/blob/") + key), requestHeaders());
    // The account API aborts what is in flight when it goes, and resumes the download into a repository
    // that may be going too.
    co_await alive;
    if (!body || !m_sync->masterKey()) co_return false;
    const BlobOpener open = m_deps.openBlob ? m_deps.openBlob : BlobOpener(openWithVaultKey);
    // The opener gets its own copy of the key, which wipes itself: the key never sits in a plain buffer.
    const auto plain = co_await open(*m_sync->masterKey(), key, *body);
    co_await alive;
    if (!plain) co_return false;
    if (!m_blobs.write(key, *plain)) co_return false;
    if (m_db) {
        try {
            m_db->markBlobLocal(item.uid);
        } catch (const std::exception& e) {
            // The file is there; the next call finds it without asking the store.
            qCWarning(lcBlobs) << "blob presence not recorded:" << e.what();
        }
    }
    m_blobs.unpackBundle(item);
    notifyListeners();
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> LocalDeskRepo::blobBytes(Tesra item) {
    if (!co_await ensureBlob(item)) co_return std::nullopt;
    const auto path = m_blobs.pathIfExists(item.blobKey);
    if (!path) co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError) throw std::runtime_error(file.errorString().toStdString());
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> LocalDeskRepo::snapshotBlob(Tesra item) { co_return m_blobs.read(item.blobKey); }

std::optional<QString> LocalDeskRepo::cachedBlobPath(const Tesra& item) const {
    return m_blobs.pathIfExists(item.blobKey);
}

std::optional<QString> LocalDeskRepo::attachmentPath(const Tesra& item, const QString& attachmentId) const {
    const auto path = m_blobs.attachmentFilePath(item.blobKey, attachmentId);
    if (!path) return std::nullopt;
    if (!QFileInfo::exists(*path)) m_blobs.unpackBundle(item);
    if (!QFileInfo::exists(*path)) return std::nullopt;
    return path;
}

std::optional<QString> LocalDeskRepo::localImagePath(const Tesra& item) const {
    if (item.kind == models::Kind::photo) return m_blobs.pathIfExists(item.blobKey);
    if (item.kind == models::Kind::file && files::isDisplayableImageFile(item.filename, item.mime))
        return m_blobs.pathIfExists(item.blobKey);
    if (item.attachments.size() == 1) {
        const models::Attachment& only = item.attachments.first();
        if (files::isDisplayableImageFile(only.name, only.mime)) return attachmentPath(item, only.id);
    }
    return std::nullopt;
}

qint64 LocalDeskRepo::dbBytes() const {
    qint64 total = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QFileInfo file(pathOf(QStringLiteral("tesras.db") + QLatin1StringView(suffix)));
        if (file.exists() && file.size() >= 0) total += file.size();
    }
    return total;
}

int LocalDeskRepo::historyCount() const { return m_db ? m_db->countUnpromoted() : 0; }

QCoro::Task<int> LocalDeskRepo::redownloadBlobs() {
    if (!m_db || !canDownload()) co_return 0;
    QPointer<LocalDeskRepo> self(this);
    int fetched = 0;
    for (const store::BlobRow& row : m_db->photosMissingBlob(kRedownloadLimit)) {
        const auto item = m_db->getByUid(row.uid);
        if (!item) continue;
        if (co_await ensureBlob(*item)) ++fetched;
        if (!self || !m_db) co_return fetched;
    }
    co_return fetched;
}

QCoro::Task<qint64> LocalDeskRepo::clearLocalBlobCache() {
    if (!m_db || !canDownload()) co_return 0;
    qint64 freed = 0;
    for (const store::BlobRow& row : m_db->allWithBlob()) {
        // Only blobs the server holds can be fetched again; everything else exists only here.
        if (!row.blobKey || !m_sync->uploadedBlobs().contains(*row.blobKey)) continue;
        const auto size = m_blobs.dropMain(*row.blobKey);
        if (!size) continue;
        try {
            m_db->markBlobMissing(row.uid);
        } catch (const std::exception& e) {
            qCWarning(lcBlobs) << "blob absence not recorded:" << e.what();
        }
        freed += *size;
    }
    refreshWindow();
    notifyListeners();
    prefetchPhotos();
    co_return freed;
}

void LocalDeskRepo::prefetchPhotos() {
    if (!m_db || !vaultKeyHeld()) return;
    for (const store::BlobRow& row : m_db->photosMissingBlob(kPrefetchBatch)) {
        if (inFlightBlobs().size() > kPrefetchMaxInFlight) return;
        if (!row.blobKey) continue;
        if (m_blobs.pathIfExists(row.blobKey)) {
            m_db->markBlobLocal(row.uid);
            continue;
        }
        if (inFlightBlobs().contains(*row.blobKey)) continue;
        if (const auto item = m_db->getByUid(row.uid)) ensureBlob(*item);
    }
}

void LocalDeskRepo::deleteBlobFilesIfUnused(const std::optional<QString>& key) {
    if (!key || (m_db && blobKeyInUse(*m_db, *key))) return;
    m_blobs.deleteFiles(key);
}

} // namespace tesra::repo
