/*
 * Answers sync status questions and retry requests from the sync engine, asking it afresh each
 * time. Calls about a single item pass on only its uid, so an outdated copy of the item still gets
 * the engine's current answer.
 */
#include "data/repo/facade/sync_facade.h"

#include "data/sync/engine/sync_engine.h"

namespace tesra::repo {

SyncState SyncFacade::sync() const { return syncEngine().state(); }

TesraSync SyncFacade::tesraSync(const Tesra& item) const { return syncEngine().itemState(item.uid); }

bool SyncFacade::syncEnabled() const { return syncEngine().syncEnabled(); }

bool SyncFacade::syncBusy() const { return syncEngine().busy(); }

std::optional<QDateTime> SyncFacade::lastSyncedAt() const { return syncEngine().lastSyncedAt(); }

// Unlike the retries below, which return no task, this one finishes when the engine's run does,
// and a failure thrown there reaches whoever awaits it.
QCoro::Task<void> SyncFacade::syncNow() { co_await syncEngine().syncNow(); }

void SyncFacade::retrySync(const Tesra& item) { syncEngine().retry(item.uid); }

void SyncFacade::retryAllBlocked() { syncEngine().retryAllBlocked(); }

QList<BlockedItem> SyncFacade::blockedItems() const { return syncEngine().blockedItems(); }

std::optional<SyncRejection> SyncFacade::syncRejection(const Tesra& item) const {
    return syncEngine().rejection(item.uid);
}

std::optional<double> SyncFacade::uploadFraction(const Tesra& item) const {
    return syncEngine().uploadFraction(item.uid);
}

std::optional<double> SyncFacade::uploadingFraction() const { return syncEngine().uploadingFraction(); }

} // namespace tesra::repo
