// The desktop repository's blob files: blob upkeep finds, downloads, unpacks, drops and deletes them; the
// repository answers the storage figures.
#include "data/repo/local_desk_repo.h"

#include "data/repo/blobs/blob_downloads.h"
#include "data/repo/blobs/blob_upkeep.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"

#include <QFileInfo>

namespace tesra::repo {

void LocalDeskRepo::createBlobUpkeep() {
    m_downloads = std::make_unique<BlobDownloads>(*m_api);
    m_upkeep = std::make_unique<BlobUpkeep>(BlobUpkeepContext{
        .store = [this] { return m_db.get(); },
        .blobs = m_blobs,
        .downloads = *m_downloads,
        .vaultKeyHeld = [this] { return vaultKeyHeld(); },
        .apiUrl = [this](const QString& path) { return m_sync->apiUrl(path); },
        .requestHeaders = [this] { return m_sync->requestHeaders(); },
        .masterKey = [this] { return m_sync->masterKey(); },
        .uploadedBlobs = [this]() -> const QSet<QString>& { return m_sync->uploadedBlobs(); },
        .open = m_deps.openBlob,
        .refresh = [this] { refreshWindow(); },
        .notify = [this] { notifyListeners(); },
        .alive = m_lifetime.watch(),
    });
}

QCoro::Task<bool> LocalDeskRepo::ensureBlob(Tesra item) { return m_upkeep->ensureBlob(std::move(item)); }

QCoro::Task<std::optional<QByteArray>> LocalDeskRepo::blobBytes(Tesra item) {
    return m_upkeep->blobBytes(std::move(item));
}

QCoro::Task<std::optional<QByteArray>> LocalDeskRepo::snapshotBlob(Tesra item) { co_return m_blobs.read(item.blobKey); }

std::optional<QString> LocalDeskRepo::cachedBlobPath(const Tesra& item) const {
    return m_blobs.pathIfExists(item.blobKey);
}

std::optional<QString> LocalDeskRepo::attachmentPath(const Tesra& item, const QString& attachmentId) const {
    return m_upkeep->attachmentPath(item, attachmentId);
}

std::optional<QString> LocalDeskRepo::localImagePath(const Tesra& item) const { return m_upkeep->localImagePath(item); }

qint64 LocalDeskRepo::dbBytes() const {
    qint64 total = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QFileInfo file(pathOf(QStringLiteral("tesras.db") + QLatin1StringView(suffix)));
        if (file.exists() && file.size() >= 0) total += file.size();
    }
    return total;
}

int LocalDeskRepo::historyCount() const { return m_db ? m_db->countUnpromoted() : 0; }

void LocalDeskRepo::deleteBlobFilesIfUnused(const std::optional<QString>& key) { m_upkeep->deleteFilesIfUnused(key); }

} // namespace tesra::repo
