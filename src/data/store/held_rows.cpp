// Held rows, retention queries, clearing the unkept history and blob presence of TesraDb.
#include "data/store/tesra_db.h"

#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"
#include "data/store/tally/item_tally.h"

namespace tesra::store {
namespace {

// The unkept rows: not kept in the Vault and not held for another account. Each statement selects them
// afresh, so the clearing sequence below always agrees with itself.
constexpr const char* kUnkeptUids = "SELECT uid FROM tesras WHERE promoted = 0 AND held_by IS NULL";
// The same condition as kUnkeptUids, for the full-text tables, whose rows pair with the items by
// rowid and not by uid. The two conditions must stay alike, or index rows and items would be
// cleared differently.
constexpr const char* kUnkeptRowIds = "SELECT rowid FROM tesras WHERE promoted = 0 AND held_by IS NULL";

// `head` has to end with an open "IN (", which the added parenthesis closes. The result is a
// temporary, so a constData() pointer taken from it lasts only to the end of the calling
// expression.
QByteArray whereIn(const char* head, const char* subquery) { return QByteArray(head) + subquery + ")"; }

} // namespace

// Runs one writing statement with at most one text parameter, bound as ?1, and returns how many
// rows it changed. The count is read straight after the run, before another statement can replace
// it.
int TesraDb::changedBy(const char* sql, const std::optional<QString>& parameter) {
    auto st = statement(sql);
    if (parameter) st->bind(1, *parameter);
    st->run();
    return m_db.changes();
}

// Rows already held keep their account, because only those with a null held_by are taken.
int TesraDb::holdAll(const QString& accountId) {
    return changedBy("UPDATE tesras SET held_by = ?1 WHERE held_by IS NULL", accountId);
}

int TesraDb::holdOldest(int n) {
    // This also keeps a negative n from the LIMIT below, where SQLite would read it as no limit
    // and every unheld row would be held.
    if (n < 1) return 0;
    // The rowid breaks ties between items created at the same time, so the choice is definite.
    // Items kept in the Vault count here too, as `promoted` is not looked at.
    auto st = statement("UPDATE tesras SET held_by = ?2 WHERE rowid IN (SELECT rowid FROM tesras "
                        "WHERE held_by IS NULL ORDER BY created_at ASC, rowid ASC LIMIT ?1)");
    st->bind(1, n).bind(2, kPreviousAccount.toString()).run();
    return m_db.changes();
}

// Clears the hold without queueing a push; bindAccountRows is the method that does both.
int TesraDb::releaseHeld(const QString& accountId) {
    return changedBy("UPDATE tesras SET held_by = NULL WHERE held_by = ?1", accountId);
}

// Holds the current rows for one account and releases those of another in one transaction; either
// part may be left out. Holding comes first: the other way round, the rows just released would
// have a null held_by and be held again at once. Returns the number released, 0 without
// `releaseFor`.
int TesraDb::bindAccountRows(const std::optional<QString>& holdFor, const std::optional<QString>& releaseFor) {
    sql::Transaction tx(m_db);
    if (holdFor) {
        // The whole queue is emptied, not just the entries of the rows being held. It has to
        // happen before the release part, whose new pushes would otherwise be deleted with it.
        statement("DELETE FROM pending_ops")->run();
        statement("DELETE FROM sync_rejections")->run();
        statement("UPDATE ai_records SET pushed = 1 WHERE pushed = 0")->run();
        statement("UPDATE tesras SET held_by = ?1 WHERE held_by IS NULL")->bind(1, *holdFor).run();
    }
    int released = 0;
    if (releaseFor) {
        // Must run while the rows are still held, since held_by is what selects them. The entries
        // share one queue version, and a push already queued for a uid is updated rather than
        // doubled.
        statement("INSERT INTO pending_ops(uid, op, queued_at, version) SELECT uid, 'push', updated_at, ?2 "
                  "FROM tesras WHERE held_by = ?1 "
                  "ON CONFLICT(uid, op) DO UPDATE SET queued_at = excluded.queued_at, version = excluded.version")
            ->bind(1, *releaseFor)
            .bind(2, nextQueueVersion())
            .run();
        statement(
            "DELETE FROM sync_rejections WHERE op = 'push' AND uid IN (SELECT uid FROM tesras WHERE held_by = ?1)")
            ->bind(1, *releaseFor)
            .run();
        // Last of the release steps: once held_by is null, the two statements above would match
        // nothing.
        released = changedBy("UPDATE tesras SET held_by = NULL WHERE held_by = ?1", releaseFor);
    }
    tx.commit();
    return released;
}

// Queues a push for every unheld row, kept or not, and drops earlier push rejections of those rows
// in the same transaction. Rejections of other operations stay, as do queued deletes, which are
// separate entries under (uid, op).
void TesraDb::queuePushForAll() {
    sql::Transaction tx(m_db);
    statement("INSERT INTO pending_ops(uid, op, queued_at, version) SELECT uid, 'push', updated_at, ?1 FROM tesras "
              "WHERE held_by IS NULL "
              "ON CONFLICT(uid, op) DO UPDATE SET queued_at = excluded.queued_at, version = excluded.version")
        ->bind(1, nextQueueVersion())
        .run();
    statement("DELETE FROM sync_rejections WHERE op = 'push' AND uid IN (SELECT uid FROM tesras WHERE held_by IS NULL)")
        ->run();
    tx.commit();
}

int TesraDb::releaseAllHeld() { return changedBy("UPDATE tesras SET held_by = NULL WHERE held_by IS NOT NULL"); }

// Reads the stored tally instead of counting the rows of tesras.
int TesraDb::countHeld() { return int(ItemTally::read(m_db).held); }

// The statement must select blob_key first and uid second, as the columns are read by position.
// The key may be null, the uid is read as plain text, and a given parameter is bound as ?1.
QList<BlobRow> TesraDb::blobRows(const char* sql, const std::optional<qint64>& parameter) {
    auto st = statement(sql);
    if (parameter) st->bind(1, *parameter);
    QList<BlobRow> rows;
    while (st->step())
        rows.append({st->optText(0), st->text(1)});
    return rows;
}

QList<BlobRow> TesraDb::heldRows() {
    return blobRows("SELECT blob_key, uid FROM tesras WHERE held_by IS NOT NULL ORDER BY created_at DESC");
}

// The bound is exclusive: an item created exactly at `time` is not returned.
QList<BlobRow> TesraDb::unpromotedOlderThan(qint64 time) {
    return blobRows("SELECT blob_key, uid FROM tesras WHERE promoted = 0 AND held_by IS NULL AND created_at < ?1",
                    time);
}

// Skips the newest n unkept rows and returns the rest: with five rows and n = 3, the two oldest.
// Zero or a negative n returns them all. SQLite takes OFFSET only after a LIMIT, hence the -1,
// which means no limit.
QList<BlobRow> TesraDb::unpromotedBeyond(int n) {
    return blobRows("SELECT blob_key, uid FROM tesras WHERE promoted = 0 AND held_by IS NULL "
                    "ORDER BY created_at DESC LIMIT -1 OFFSET ?1",
                    qint64(std::max(n, 0)));
}

int TesraDb::countUnpromoted() { return int(ItemTally::read(m_db).history); }

// Deletes the unkept items with their queue, index and side-table rows in one transaction. Returns
// their uids and the blob keys no remaining item uses; the blobs themselves are not touched here.
ClearedHistory TesraDb::clearUnpromoted(qint64 time, bool queueDeletes) {
    sql::Transaction tx(m_db);
    ClearedHistory cleared;
    {
        auto st = statement(kUnkeptUids);
        while (st->step())
            cleared.uids.append(st->text(0));
    }
    // With nothing to clear, it ends before a queue version is taken or an index change logged.
    if (cleared.uids.isEmpty()) {
        tx.commit();
        return {};
    }
    {
        // A blob can be shared. If one unkept item uses k1, and k2 is used by an unkept and a kept
        // item, only k1 is returned. The inner null check matters: a single null in the list would
        // keep NOT IN from ever being true.
        auto st = statement("SELECT DISTINCT blob_key FROM tesras WHERE promoted = 0 AND held_by IS NULL "
                            "AND blob_key IS NOT NULL AND blob_key NOT IN (SELECT blob_key FROM tesras "
                            "WHERE (promoted != 0 OR held_by IS NOT NULL) AND blob_key IS NOT NULL)");
        while (st->step())
            cleared.orphanBlobKeys.insert(st->text(0));
    }
    // Only pushes are dropped, so a delete queued earlier survives even when `queueDeletes` is
    // false.
    statement(whereIn("DELETE FROM pending_ops WHERE op = 'push' AND uid IN (", kUnkeptUids).constData())->run();
    statement(whereIn("DELETE FROM sync_rejections WHERE uid IN (", kUnkeptUids).constData())->run();
    // With time = 1000, an item updated at 900 gets a delete stamped 1000, and one updated at 1500
    // gets 1501.
    if (queueDeletes) {
        // Each stamped as a change made here (TesraDb::changeStamp): after the copy it deletes.
        statement(
            "INSERT INTO pending_ops(uid, op, queued_at, version) "
            "SELECT uid, 'delete', MAX(?1, updated_at + 1), ?2 FROM tesras WHERE promoted = 0 AND held_by IS NULL "
            "ON CONFLICT(uid, op) DO UPDATE SET queued_at = excluded.queued_at, version = excluded.version")
            ->bind(1, time)
            .bind(2, nextQueueVersion())
            .run();
    }
    // No single uid is given, as many items leave the index at once.
    logIndexChange(std::nullopt);
    statement(whereIn("DELETE FROM tesras_fts WHERE rowid IN (", kUnkeptRowIds).constData())->run();
    statement(whereIn("DELETE FROM tesras_tri WHERE rowid IN (", kUnkeptRowIds).constData())->run();
    statement(whereIn("DELETE FROM vectors WHERE uid IN (", kUnkeptUids).constData())->run();
    statement(whereIn("DELETE FROM ai_records WHERE uid IN (", kUnkeptUids).constData())->run();
    statement(whereIn("DELETE FROM query_memory WHERE uid IN (", kUnkeptUids).constData())->run();
    statement(whereIn("DELETE FROM copy_context WHERE uid IN (", kUnkeptUids).constData())->run();
    statement(whereIn("DELETE FROM context_memory WHERE kind = 'uid' AND key IN (", kUnkeptUids).constData())->run();
    // The items go last, because each statement above finds its rows through them; deleted
    // earlier, they would leave those rows behind.
    statement("DELETE FROM tesras WHERE promoted = 0 AND held_by IS NULL")->run();
    tx.commit();
    return cleared;
}

void TesraDb::markBlobLocal(const QString& uid) {
    statement("UPDATE tesras SET have_blob = 1 WHERE uid = ?1")->bind(1, uid).run();
}

void TesraDb::markBlobMissing(const QString& uid) {
    statement("UPDATE tesras SET have_blob = 0 WHERE uid = ?1")->bind(1, uid).run();
}

// Held rows are left out, and so are photos without a blob key, which have nothing to look for.
QList<BlobRow> TesraDb::photosMissingBlob(int limit) {
    return blobRows("SELECT blob_key, uid FROM tesras WHERE kind = 'photo' AND blob_key IS NOT NULL "
                    "AND have_blob = 0 AND held_by IS NULL LIMIT ?1",
                    qint64(limit));
}

// Held and unkept rows are included, and a key shared by several items appears once for each of
// them.
QList<BlobRow> TesraDb::allWithBlob() {
    return blobRows("SELECT blob_key, uid FROM tesras WHERE blob_key IS NOT NULL ORDER BY created_at DESC");
}

} // namespace tesra::store
