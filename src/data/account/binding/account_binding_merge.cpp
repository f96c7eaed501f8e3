// The merge offer: what becomes of the items held from the account this desktop was bound to before.
#include "data/account/binding/account_binding.h"

#include "data/account/binding/binding_host.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"
#include "util/time/clock.h"

namespace tesra::account {

QCoro::Task<void> AccountBinding::acceptMergeOffer() {
    BindingHost& host = m_deps.host;
    store::TesraDb* db = host.bindingStore();
    if (!db || !m_deps.engine.syncEnabled() || db->countHeld() == 0) co_return;
    db->releaseAllHeld();
    db->queuePushForAll();
    host.saveAccountState(host.syncedAccount(), false);
    host.recountHeld();
    host.bindingChanged(true);
    co_await m_deps.engine.flushPending();
}

void AccountBinding::dismissMergeOffer() {
    BindingHost& host = m_deps.host;
    store::TesraDb* db = host.bindingStore();
    if (host.mergeOfferDismissed() || !db || db->countHeld() == 0) return;
    host.saveAccountState(host.syncedAccount(), true);
    host.bindingChanged(false);
}

int AccountBinding::deleteMergeOffer() {
    BindingHost& host = m_deps.host;
    store::TesraDb* db = host.bindingStore();
    if (!db) return 0;
    const QList<store::BlobRow> held = db->heldRows();
    if (held.isEmpty()) return 0;
    const qint64 now = m_deps.clock.nowSecs();
    QSet<QString> keys;
    QStringList uids;
    for (const store::BlobRow& row : held) {
        // Deleted here only: the items belong to another account, which this desktop no longer speaks for.
        db->deleteAndQueue(row.uid, now, false);
        uids << row.uid;
        if (row.blobKey) keys.insert(*row.blobKey);
    }
    host.forgetDeletedItems(uids);
    for (const store::BlobRow& remaining : db->allWithBlob()) {
        if (remaining.blobKey) keys.remove(*remaining.blobKey);
    }
    host.deleteBlobFiles(keys);
    host.saveAccountState(host.syncedAccount(), false);
    host.recountHeld();
    host.bindingChanged(true);
    return int(held.size());
}

} // namespace tesra::account
