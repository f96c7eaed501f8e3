// The sync engine's side of the desktop repository: thin delegation to the engine, and what it tells back.
#include "data/repo/local_desk_repo.h"

#include "data/sync/engine/sync_engine.h"

namespace tesra::repo {

bool LocalDeskRepo::vaultKeyHeld() const { return m_sync->syncEnabled(); }

std::optional<QUrl> LocalDeskRepo::apiUrl(const QString& path) const { return m_sync->apiUrl(path); }

QHash<QByteArray, QByteArray> LocalDeskRepo::requestHeaders() const { return m_sync->requestHeaders(); }

void LocalDeskRepo::kickSync() {
    if (m_db) m_sync->kick();
}

SyncState LocalDeskRepo::sync() const { return m_sync->state(); }

TesraSync LocalDeskRepo::tesraSync(const Tesra& item) const { return m_sync->itemState(item.uid); }

bool LocalDeskRepo::syncEnabled() const { return m_sync->syncEnabled(); }

bool LocalDeskRepo::syncBusy() const { return m_sync->busy(); }

std::optional<QDateTime> LocalDeskRepo::lastSyncedAt() const { return m_sync->lastSyncedAt(); }

QCoro::Task<void> LocalDeskRepo::syncNow() { co_await m_sync->syncNow(); }

void LocalDeskRepo::retrySync(const Tesra& item) { m_sync->retry(item.uid); }

void LocalDeskRepo::retryAllBlocked() { m_sync->retryAllBlocked(); }

QList<BlockedItem> LocalDeskRepo::blockedItems() const { return m_sync->blockedItems(); }

std::optional<SyncRejection> LocalDeskRepo::syncRejection(const Tesra& item) const {
    return m_sync->rejection(item.uid);
}

std::optional<double> LocalDeskRepo::uploadFraction(const Tesra& item) const {
    return m_sync->uploadFraction(item.uid);
}

std::optional<double> LocalDeskRepo::uploadingFraction() const { return m_sync->uploadingFraction(); }

} // namespace tesra::repo
