// The sync engine's side of the desktop repository: thin delegation to the engine, and what it tells back.
#include "data/repo/local_desk_repo.h"

#include "data/repo/parts/engine_sync_status.h"
#include "data/sync/engine/sync_engine.h"

namespace tesra::repo {

// The engine itself serves as the sync address; the reference stays valid only as long as m_sync
// holds that engine.
sync::SyncAddress& LocalDeskRepo::syncAddress() const { return *m_sync; }

// Asks the engine directly rather than the status part. enforceRetention depends on this answer:
// while it is true, no history is aged out.
bool LocalDeskRepo::vaultKeyHeld() const { return m_sync->syncEnabled(); }

// Callers such as clearHistory and the editor can call this after any change; without an open
// store there is nothing to sync and the kick is dropped.
void LocalDeskRepo::kickSync() {
    if (m_db) m_sync->kick();
}

// SyncStatusSource: each answered by the sync status part.
sync::SyncState LocalDeskRepo::sync() const { return m_syncStatus->sync(); }
sync::TesraSync LocalDeskRepo::tesraSync(const Tesra& item) const { return m_syncStatus->tesraSync(item); }
// The answer for the interface, taken from the status part, while vaultKeyHeld above serves the
// repository's own decisions.
bool LocalDeskRepo::syncEnabled() const { return m_syncStatus->syncEnabled(); }
bool LocalDeskRepo::syncBusy() const { return m_syncStatus->syncBusy(); }
std::optional<QDateTime> LocalDeskRepo::lastSyncedAt() const { return m_syncStatus->lastSyncedAt(); }
QCoro::Task<void> LocalDeskRepo::syncNow() { return m_syncStatus->syncNow(); }
void LocalDeskRepo::retrySync(const Tesra& item) { m_syncStatus->retrySync(item); }
void LocalDeskRepo::retryAllBlocked() { m_syncStatus->retryAllBlocked(); }
QList<sync::BlockedItem> LocalDeskRepo::blockedItems() const { return m_syncStatus->blockedItems(); }
// The optional is passed through unchanged, so callers must handle an item that has no rejection.
std::optional<sync::SyncRejection> LocalDeskRepo::syncRejection(const Tesra& item) const {
    return m_syncStatus->syncRejection(item);
}
std::optional<double> LocalDeskRepo::uploadFraction(const Tesra& item) const {
    return m_syncStatus->uploadFraction(item);
}
std::optional<double> LocalDeskRepo::uploadingFraction() const { return m_syncStatus->uploadingFraction(); }

} // namespace tesra::repo
