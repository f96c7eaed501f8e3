// History retention and clearing: history items (neither kept nor held) age out by count and by days while
// no vault is bound, and the user can clear them all at once.
#include "data/repo/local_desk_repo.h"

#include "data/repo/results/result_window.h"

#include "data/store/tesra_db.h"

#include <limits>

namespace tesra::repo {

namespace {

constexpr qint64 kSecondsPerDay = 86'400;

// Zero or a negative number would otherwise delete the whole history on every capture.
std::optional<qint64> effectiveLimit(const std::optional<qint64>& limit) {
    if (!limit || *limit <= 0) return std::nullopt;
    return limit;
}

} // namespace

void LocalDeskRepo::enforceRetention() {
    // With sync on, history never ages out on this device.
    if (!m_db || vaultKeyHeld()) return;
    const qint64 now = nowSecs();
    QStringList deleted;
    QSet<QString> keys;
    const auto drop = [&](const QList<store::BlobRow>& rows) {
        for (const store::BlobRow& row : rows) {
            m_db->deleteAndQueue(row.uid, now, false);
            deleted.append(row.uid);
            if (row.blobKey) keys.insert(*row.blobKey);
        }
    };
    if (const auto count = effectiveLimit(m_prefs.retainCount); count && m_db->countUnpromoted() > *count)
        drop(m_db->unpromotedBeyond(int(std::min<qint64>(*count, std::numeric_limits<int>::max()))));
    if (const auto days = effectiveLimit(m_prefs.retainDays)) {
        const qint64 span = *days > (now / kSecondsPerDay) ? now : *days * kSecondsPerDay;
        drop(m_db->unpromotedOlderThan(now - span));
    }
    if (deleted.isEmpty()) return;
    forgetItems(deleted);
    for (const QString& key : keys)
        deleteBlobFilesIfUnused(key);
    refreshWindow();
    notifyListeners();
}

QCoro::Task<int> LocalDeskRepo::clearHistory() {
    if (!m_db) co_return 0;
    const store::ClearedHistory cleared = m_db->clearUnpromoted(nowSecs(), queueFlag());
    if (cleared.uids.isEmpty()) co_return 0;
    forgetItems(cleared.uids);
    for (const QString& uid : cleared.uids)
        m_demoUids.removeAll(uid);
    m_capture.forgetLast();
    m_blobs.deleteFilesBulk(cleared.orphanBlobKeys);
    refreshWindow();
    notifyListeners();
    kickSync();
    co_return int(cleared.uids.size());
}

void LocalDeskRepo::setRetainDays(std::optional<qint64> days) { setRetention(&Preferences::retainDays, days); }

void LocalDeskRepo::setRetainCount(std::optional<qint64> count) { setRetention(&Preferences::retainCount, count); }

void LocalDeskRepo::setRetention(std::optional<qint64> Preferences::*limit, std::optional<qint64> value) {
    m_prefs.*limit = value;
    savePrefs();
    enforceRetention();
    notifyListeners();
}

void LocalDeskRepo::forgetItems(const QStringList& uids) {
    const QSet<QString> gone(uids.begin(), uids.end());
    m_vectorIndex.remove(gone);
    m_results->forgetRanked(gone);
}

} // namespace tesra::repo
