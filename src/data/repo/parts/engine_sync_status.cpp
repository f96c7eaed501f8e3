/*
 * Answers each status question by asking the sync engine at that moment, so nothing is cached here
 * that could go stale. Calls about one item pass on its uid alone.
 */
#include "data/repo/parts/engine_sync_status.h"

#include "data/sync/engine/sync_engine.h"

namespace tesra::repo {

sync::SyncState EngineSyncStatus::sync() const { return m_engine.state(); }

// Since the engine looks the item up by uid, an outdated copy of the item gets the same answer as
// a fresh one.
sync::TesraSync EngineSyncStatus::tesraSync(const models::Tesra& item) const { return m_engine.itemState(item.uid); }

bool EngineSyncStatus::syncEnabled() const { return m_engine.syncEnabled(); }

bool EngineSyncStatus::syncBusy() const { return m_engine.busy(); }

std::optional<QDateTime> EngineSyncStatus::lastSyncedAt() const { return m_engine.lastSyncedAt(); }

// Completes only when the engine's sync task does, whereas the retry calls below give the caller
// nothing to wait for.
QCoro::Task<void> EngineSyncStatus::syncNow() { co_await m_engine.syncNow(); }

void EngineSyncStatus::retrySync(const models::Tesra& item) { m_engine.retry(item.uid); }

void EngineSyncStatus::retryAllBlocked() { m_engine.retryAllBlocked(); }

QList<sync::BlockedItem> EngineSyncStatus::blockedItems() const { return m_engine.blockedItems(); }

std::optional<sync::SyncRejection> EngineSyncStatus::syncRejection(const models::Tesra& item) const {
    return m_engine.rejection(item.uid);
}

std::optional<double> EngineSyncStatus::uploadFraction(const models::Tesra& item) const {
    return m_engine.uploadFraction(item.uid);
}

std::optional<double> EngineSyncStatus::uploadingFraction() const { return m_engine.uploadingFraction(); }

} // namespace tesra::repo
