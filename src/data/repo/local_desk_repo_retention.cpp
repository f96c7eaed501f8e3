// History retention and clearing: history items (neither kept nor held) age out by count and by days while
// no vault is bound, and the user can clear them all at once.
#include "data/repo/local_desk_repo.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/demo/demo_seed.h"
#include "data/repo/results/result_window.h"
#include "data/repo/retention/history_retention.h"

#include "data/store/tesra_db.h"

namespace tesra::repo {

void LocalDeskRepo::enforceRetention() {
    // With sync on, history never ages out on this device.
    if (!m_db || vaultKeyHeld()) return;
    const QList<store::BlobRow> deleted = m_retention->enforce();
    if (deleted.isEmpty()) return;
    QStringList uids;
    QSet<QString> keys;
    for (const store::BlobRow& row : deleted) {
        uids.append(row.uid);
        if (row.blobKey) keys.insert(*row.blobKey);
    }
    forgetItems(uids);
    for (const QString& key : keys)
        deleteBlobFilesIfUnused(key);
    refreshWindow();
    notifyListeners();
}

QCoro::Task<int> LocalDeskRepo::clearHistory() {
    if (!m_db) co_return 0;
    const store::ClearedHistory cleared = m_retention->clear(queueFlag());
    if (cleared.uids.isEmpty()) co_return 0;
    forgetItems(cleared.uids);
    m_demo->forget(cleared.uids);
    m_capture->memory().forgetLast();
    m_blobs.deleteFilesBulk(cleared.orphanBlobKeys);
    refreshWindow();
    notifyListeners();
    kickSync();
    co_return int(cleared.uids.size());
}

void LocalDeskRepo::forgetItems(const QStringList& uids) {
    const QSet<QString> gone(uids.begin(), uids.end());
    m_vectorIndex.remove(gone);
    m_results->forgetRanked(gone);
}

} // namespace tesra::repo
