// The sync queue, final rejections and AI-record push marks of TesraDb.
#include "data/store/tesra_db.h"

#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"

namespace tesra::store {

// The highest version is noted before any operation is handed out, since clearSentOp may later
// delete the very row that carried it.
QList<PendingOp> TesraDb::pendingOps() {
    seeQueueVersions();
    // A fixed batch: the outbox asks again for the next one.
    auto st = statement("SELECT op, queued_at, uid, version FROM pending_ops ORDER BY queued_at ASC LIMIT ?1");
    st->bind(1, kPendingBatch);
    QList<PendingOp> ops;
    while (st->step())
        ops.append({st->text(0), st->int64(1), st->text(2), st->int64(3)});
    return ops;
}

void TesraDb::seeQueueVersions() {
    // Read once, before any operation is read or queued through this store's writers: from then on the count only
    // rises, so an operation deleted and queued again never takes back the version of one sent.
    const std::lock_guard lock(m_queueVersions->mutex);
    if (!m_queueVersions->last) {
        auto st = statement("SELECT IFNULL(MAX(version), 0) FROM pending_ops");
        // An aggregate without GROUP BY yields one row even from an empty table, so the result of
        // step() needs no check; an empty queue starts the count at 0.
        st->step();
        m_queueVersions->last = st->int64(0);
    }
}

// With 7 as the highest stored version, the first call gives 8 and the next 9, even if those rows
// are deleted in between. seeQueueVersions locks the same mutex, so it has to return before the
// lock is taken here.
qint64 TesraDb::nextQueueVersion() {
    seeQueueVersions();
    const std::lock_guard lock(m_queueVersions->mutex);
    return ++*m_queueVersions->last;
}

int TesraDb::pendingCount() { return countOf("SELECT COUNT(*) FROM pending_ops"); }

bool TesraDb::hasPendingDelete(const QString& uid) {
    auto st = statement("SELECT 1 FROM pending_ops WHERE uid = ?1 AND op = 'delete'");
    st->bind(1, uid);
    return st->step();
}

// Drops both the push and the delete of the uid whatever their version, so one queued again
// meanwhile goes too; clearSentOp is the narrower form.
void TesraDb::clearOpsForUid(const QString& uid) {
    statement("DELETE FROM pending_ops WHERE uid = ?1")->bind(1, uid).run();
}

// Deletes the row only if it is still the operation that was sent. If version 7 went out and the
// item was queued again as version 8, nothing matches, the answer is false and the newer operation
// stays queued.
bool TesraDb::clearSentOp(const PendingOp& sent) {
    statement("DELETE FROM pending_ops WHERE uid = ?1 AND op = ?2 AND queued_at = ?3 AND version = ?4")
        ->bind(1, sent.uid)
        .bind(2, sent.op)
        .bind(3, sent.queuedAt)
        .bind(4, sent.version)
        .run();
    // Counts the rows of the latest write on the connection, so no other write may come between.
    return m_db.changes() > 0;
}

void TesraDb::clearAllPendingSync() {
    // One transaction: a half-cleared queue would push the old account's items to the new one.
    sql::Transaction tx(m_db);
    statement("DELETE FROM pending_ops")->run();
    statement("DELETE FROM sync_rejections")->run();
    // The AI records themselves are kept; marking them pushed only takes them out of the set still
    // to be sent.
    statement("UPDATE ai_records SET pushed = 1 WHERE pushed = 0")->run();
    tx.commit();
}

// The key is uid and op, so a refused push and a refused delete stand side by side, while a
// repeated refusal of the same op replaces the status and time.
void TesraDb::recordRejection(const QString& uid, QStringView op, int status, qint64 time) {
    statement("INSERT INTO sync_rejections(uid, op, status, rejected_at) VALUES (?1, ?2, ?3, ?4) "
              "ON CONFLICT(uid, op) DO UPDATE SET status = excluded.status, rejected_at = excluded.rejected_at")
        ->bind(1, uid)
        .bind(2, op.toString())
        .bind(3, status)
        .bind(4, time)
        .run();
}

void TesraDb::clearRejection(const QString& uid, QStringView op) {
    statement("DELETE FROM sync_rejections WHERE uid = ?1 AND op = ?2")->bind(1, uid).bind(2, op.toString()).run();
}

// A uid can have two rows, one for each op; the newer one is answered.
std::optional<Rejection> TesraDb::rejectionFor(const QString& uid) {
    auto st = statement(
        "SELECT op, rejected_at, status FROM sync_rejections WHERE uid = ?1 ORDER BY rejected_at DESC LIMIT 1");
    st->bind(1, uid);
    if (!st->step()) return std::nullopt;
    return Rejection{st->text(0), st->int64(1), st->int32(2)};
}

// SQLite reads a negative limit as no limit.
QList<RejectionEntry> TesraDb::allRejections(int limit) {
    auto st = statement("SELECT op, rejected_at, status, uid FROM sync_rejections ORDER BY rejected_at DESC LIMIT ?1");
    st->bind(1, limit);
    QList<RejectionEntry> rejections;
    while (st->step())
        rejections.append({st->text(0), st->int64(1), st->int32(2), st->text(3)});
    return rejections;
}

int TesraDb::rejectionCount() { return countOf("SELECT COUNT(*) FROM sync_rejections"); }

// Items not held whose push is neither queued nor refused, together with every uid whose delete is
// still queued, since that deletion has not been confirmed yet. The second part reads the queue
// alone, so it also finds uids that no longer have an item row. Both uid columns in the subqueries
// are NOT NULL; a NULL there would make NOT IN reject every item.
QSet<QString> TesraDb::uidsOnAccount() {
    auto st = statement("SELECT uid FROM tesras WHERE held_by IS NULL AND uid NOT IN (SELECT uid FROM pending_ops "
                        "WHERE op = 'push') AND uid NOT IN (SELECT uid FROM sync_rejections WHERE op = 'push') "
                        "UNION SELECT uid FROM pending_ops WHERE op = 'delete'");
    QSet<QString> uids;
    while (st->step())
        uids.insert(st->text(0));
    return uids;
}

SyncStateCode TesraDb::syncStateFor(const QString& uid) {
    auto st = statement("SELECT EXISTS(SELECT 1 FROM pending_ops WHERE uid = ?1), "
                        "EXISTS(SELECT 1 FROM sync_rejections WHERE uid = ?1)");
    st->bind(1, uid);
    st->step();
    // Pending is tested first, so a refused item that was queued again reports pending. A uid
    // found in neither table, even an unknown one, reports clean.
    if (st->boolean(0)) return SyncStateCode::pending;
    if (st->boolean(1)) return SyncStateCode::rejected;
    return SyncStateCode::clean;
}

} // namespace tesra::store
