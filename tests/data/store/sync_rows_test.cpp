/*
 * Checks the store's sync bookkeeping: queued operations, server rejections, rows held for another
 * account, history retention and blob presence. Tests write through the fixture's db, then read
 * back through its queries or through raw SQL when a column has no accessor. An age is subtracted
 * from kNow, so a larger age means an older row. Failure tests first call failOn to make one kind
 * of statement on one table throw, then check that everything done in the same call was undone.
 */
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using tesra::models::Kind;
using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

// Builds a photo whose text is its own uid. The blob key is set even when an empty one is passed,
// so a test that wants an item without a key has to reset the field itself.
Tesra withBlob(const QString& uid, const QString& blobKey, qint64 age, bool promoted = false) {
    Tesra item = textItem(uid, uid, age);
    item.kind = Kind::photo;
    item.blobKey = blobKey;
    item.promoted = promoted;
    return item;
}

QStringList uidsOf(const QList<BlobRow>& rows) {
    QStringList uids;
    for (const BlobRow& row : rows)
        uids << row.uid;
    return uids;
}

} // namespace

TEST_F(StoreTest, QueueKeepsOnePushAndOneDeletePerUid) {
    // Both ops start out rejected so that the calls below can show that queueing an op removes the
    // rejection of that same op: the push rejection goes with the first queued push, and the
    // delete rejection stays until a delete is queued.
    db.recordRejection("u", kOpPush, 400, 1);
    db.recordRejection("u", kOpDelete, 409, 2);
    db.queueOpInTxn("u", kOpPush, 10);
    db.queueOpInTxn("u", kOpPush, 20);
    // The second push replaced the first, so one row is left, carrying the later time 20 rather
    // than 10.
    EXPECT_EQ(queued(), (QList<PendingOp>{{"push", 20, "u"}}));
    EXPECT_EQ(db.rejectionFor("u"), (Rejection{"delete", 2, 409}));
    db.queueOpInTxn("u", kOpDelete, 15);
    EXPECT_EQ(db.pendingCount(), 2);
    EXPECT_TRUE(db.hasPendingDelete("u"));
    EXPECT_FALSE(db.hasPendingDelete("v"));
    EXPECT_EQ(db.rejectionCount(), 0);

    // Pending ops come oldest first, so the first one is the delete stamped 15, not the push
    // stamped 20. Clearing it must leave the push of the same uid in the queue.
    EXPECT_TRUE(db.clearSentOp(db.pendingOps().first()));
    EXPECT_EQ(queued(), (QList<PendingOp>{{"push", 20, "u"}}));
    db.recordRejection("u", kOpPush, 413, 30);
    db.clearOpsForUid("u");
    EXPECT_EQ(db.pendingCount(), 0);
    EXPECT_EQ(db.rejectionCount(), 1); // rejections outlive the queue
}

// A sent op is a snapshot, and the item can change while the request is under way. If clearing
// removed a push that was queued again in the meantime, the newer change would not be sent, so
// clearSentOp must return false and keep the row.
TEST_F(StoreTest, ASentOpIsClearedOnlyIfNotQueuedAgainMeanwhile) {
    struct Case {
        const char* name;
        std::function<void(TesraDb&)> meanwhile;
        bool cleared;
    };
    const Case cases[] = {
        {"nothing", [](TesraDb&) {}, true},
        {"queued again in the same second", [](TesraDb& d) { d.queueOpInTxn("u", kOpPush, 10); }, false},
        {"queued again later", [](TesraDb& d) { d.queueOpInTxn("u", kOpPush, 11); }, false},
        {"dropped and queued again in the same second",
         [](TesraDb& d) {
             // The new row has the same uid, op and time as the sent one. Comparing those three
             // values would wrongly clear it, so the store has to tell the two rows apart by
             // something else.
             d.clearOpsForUid("u");
             d.queueOpInTxn("u", kOpPush, 10);
         },
         false},
        {"every item queued again", [](TesraDb& d) { d.queuePushForAll(); }, false},
        {"another op of the item queued", [](TesraDb& d) { d.queueOpInTxn("u", kOpDelete, 10); }, true},
    };
    // The item gives queuePushForAll a row to queue. Its time equals that of the push queued
    // below, so that case cannot be told apart by time either.
    db.upsert(textItem("u", "text", kNow - 10)); // updated at 10
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that expects false leaves its push behind. Emptying the queue first makes sure
        // that pendingOps().first() is the op of the current case.
        db.clearAllPendingSync();
        db.queueOpInTxn("u", kOpPush, 10);
        const PendingOp sent = db.pendingOps().first();
        c.meanwhile(db);
        EXPECT_EQ(db.clearSentOp(sent), c.cleared);
        // Only pushes are counted, because the last case leaves a delete of the same uid queued.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM pending_ops WHERE op = 'push'"), c.cleared ? 0 : 1);
    }
}

TEST_F(StoreTest, PendingOpsComeInBatchesOfTheOldestHundred) {
    // Later inserts get earlier times, from 1000 down to 851, so a batch taken in insertion order
    // would fail the checks below. The oldest hundred are the times 851 to 950.
    for (int i = 0; i < 150; ++i)
        db.queueOpInTxn(QStringLiteral("u%1").arg(i), kOpPush, 1000 - i);
    const QList<PendingOp> batch = db.pendingOps();
    ASSERT_EQ(batch.size(), 100);
    EXPECT_EQ(batch.first().queuedAt, 851);
    EXPECT_EQ(batch.last().queuedAt, 950);
}

TEST_F(StoreTest, RejectionsAndSyncState) {
    db.recordRejection("u", kOpPush, 400, 10);
    db.recordRejection("u", kOpDelete, 402, 20);
    db.recordRejection("v", kOpPush, 413, 15);
    db.recordRejection("v", kOpPush, 409, 5); // the same (uid, op) is updated in place
    // With several rejected ops for one uid, the one with the latest time is reported: the delete
    // at 20 wins over the push at 10.
    EXPECT_EQ(db.rejectionFor("u"), (Rejection{"delete", 20, 402}));
    // A repeated rejection overwrites the earlier one without comparing times, so 15 with code 413
    // becomes 5 with code 409.
    EXPECT_EQ(db.rejectionFor("v"), (Rejection{"push", 5, 409}));
    EXPECT_EQ(db.rejectionFor("w"), std::nullopt);
    // The list is ordered by time, newest first, across all uids.
    EXPECT_EQ(db.allRejections(),
              (QList<RejectionEntry>{{"delete", 20, 402, "u"}, {"push", 10, 400, "u"}, {"push", 5, 409, "v"}}));
    EXPECT_EQ(db.allRejections(1).size(), 1);
    EXPECT_EQ(db.rejectionCount(), 3);
    db.clearRejection("u", kOpDelete);
    EXPECT_EQ(db.rejectionFor("u"), (Rejection{"push", 10, 400}));

    EXPECT_EQ(db.syncStateFor("u"), SyncStateCode::rejected);
    db.connection().exec(
        "INSERT INTO pending_ops(uid, op, queued_at) VALUES ('u', 'delete', 1)"); // beside its push rejection
    // A queued op outranks a rejection of the same uid, even when the two concern different ops.
    EXPECT_EQ(db.syncStateFor("u"), SyncStateCode::pending);
    EXPECT_EQ(db.syncStateFor("w"), SyncStateCode::clean);
}

TEST_F(StoreTest, ClearAllPendingSyncIsAllOrNothing) {
    db.queueOpInTxn("u", kOpPush, 1);
    db.recordRejection("v", kOpPush, 400, 1);
    // One record is waiting to be pushed and one is already pushed, so the count of unpushed
    // records starts at 1.
    db.connection().exec("INSERT INTO ai_records(uid, ai_at, ai_level, pushed) VALUES ('u', 1, 1, 0), ('v', 1, 1, 1)");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ai_records WHERE pushed = 0"), 1);

    // Clearing touches the queue, the rejections and the unpushed marks. Failing the update of
    // ai_records shows that the queue and the rejections are not emptied unless the marks change
    // too.
    failOn("UPDATE", "ai_records");
    EXPECT_THROW(db.clearAllPendingSync(), tesra::sql::SqlError);
    EXPECT_EQ(db.pendingCount(), 1);
    EXPECT_EQ(db.rejectionCount(), 1);

    // This is the trigger that failOn installed. Once it is gone, the same call has to succeed on
    // the same data.
    db.connection().exec("DROP TRIGGER fail_ai_records");
    db.clearAllPendingSync();
    EXPECT_EQ(db.pendingCount() + db.rejectionCount(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ai_records WHERE pushed = 0"), 0);
}

TEST_F(StoreTest, HoldAndRelease) {
    // A limit of zero holds nothing; it does not mean "no limit".
    EXPECT_EQ(db.holdOldest(0), 0);
    for (int i = 0; i < 3; ++i)
        db.upsert(withBlob(QStringLiteral("u%1").arg(i), QStringLiteral("k%1").arg(i), 10));
    db.upsert(withBlob("newest", "kn", 0));
    // Equal times: the earlier insert counts as older.
    EXPECT_EQ(db.holdOldest(2), 2);
    // holdOldest has no account to name, so it marks rows with the fixed holder previous-account.
    // The newest of the three equally old rows, u2, stays free.
    EXPECT_EQ(column("SELECT uid || ':' || held_by FROM tesras WHERE held_by IS NOT NULL ORDER BY uid"),
              (QStringList{"u0:previous-account", "u1:previous-account"}));
    // Five are asked for but only u2 and newest are still unheld, so the result is the number of
    // rows changed, not the limit.
    EXPECT_EQ(db.holdOldest(5), 2);
    EXPECT_EQ(db.countHeld(), 4);
    EXPECT_EQ(db.releaseAllHeld(), 4);

    EXPECT_EQ(db.holdAll("acct-1"), 4);
    EXPECT_EQ(db.holdAll("acct-2"), 0); // already held rows stay with their account
    EXPECT_EQ(db.releaseHeld("acct-2"), 0);
    // Held rows come newest first, and the item with age 0 leads the ones with age 10.
    EXPECT_EQ(uidsOf(db.heldRows()).first(), "newest");
    EXPECT_EQ(db.heldRows().first().blobKey, "kn");
    EXPECT_EQ(db.releaseHeld("acct-1"), 4);
    EXPECT_EQ(db.countHeld(), 0);
}

// bindAccountRows takes the account being left and the one being joined, and returns how many rows
// came back. Rows that were free are held under the old account, and rows held under the new
// account are released and queued for push.
TEST_F(StoreTest, BindingAnAccountHoldsTheRestAndReleasesItsOwnRowsQueued) {
    db.upsert(textItem("a1", "a1", 30));
    // The two flags are haveBlob and queuePush.
    db.upsert(textItem("a2", "a2", 20), false, true); // edited while on account A, push queued
    db.recordRejection("a1", kOpPush, 413, 5);
    // Switch from A to B: A's queue goes, its rows are held under A.
    EXPECT_EQ(db.bindAccountRows(QStringLiteral("A"), QStringLiteral("B")), 0);
    // Queued ops and rejections belong to the account being left. If they stayed, they would be
    // taken for work of the new account.
    EXPECT_EQ(db.pendingCount(), 0);
    EXPECT_EQ(db.rejectionCount(), 0);
    EXPECT_EQ(db.countHeld(), 2);
    db.upsert(textItem("b1", "b1", 10));
    // Back to A: B's row is held, A's rows come back, each queued at its updated time.
    EXPECT_EQ(db.bindAccountRows(QStringLiteral("B"), QStringLiteral("A")), 2);
    EXPECT_EQ(column("SELECT uid || ':' || held_by FROM tesras WHERE held_by IS NOT NULL"), QStringList{"b1:B"});
    QList<PendingOp> ops = queued();
    // Sorting by uid keeps the comparison independent of the order in which the queue is read.
    std::sort(ops.begin(), ops.end(), [](const PendingOp& x, const PendingOp& y) { return x.uid < y.uid; });
    // The queue of account A was dropped at the first switch, so these entries were made by the
    // release. That is how the edit of a2 still gets pushed, along with a1, which had no push
    // queued before.
    EXPECT_EQ(ops, (QList<PendingOp>{{"push", kNow - 30, "a1"}, {"push", kNow - 20, "a2"}}));
    // The same account again holds nothing; previous-account rows are not an account's to release.
    db.connection().exec("UPDATE tesras SET held_by = 'previous-account' WHERE uid = 'b1'");
    EXPECT_EQ(db.bindAccountRows(std::nullopt, QStringLiteral("A")), 0);
    EXPECT_EQ(db.countHeld(), 1);

    // Accepting the merge offer: everything comes back and is pushed, rejections or not.
    db.recordRejection("b1", kOpPush, 402, 7);
    EXPECT_EQ(db.releaseAllHeld(), 1);
    db.queuePushForAll();
    // The three pushes are a1 and a2, queued by the earlier release, and b1. Queueing b1 also
    // removed the rejection recorded just above.
    EXPECT_EQ(db.pendingCount(), 3);
    EXPECT_EQ(db.rejectionCount(), 0);
}

TEST_F(StoreTest, RetentionQueriesSkipKeptAndHeldRows) {
    db.upsert(withBlob("old", "k1", 100));
    db.upsert(textItem("mid", "m", 50));
    db.upsert(withBlob("kept", "k2", 200, true));
    // The held row is the oldest of all and the kept one comes next, so a query that forgot either
    // condition would return them first.
    db.upsert(textItem("held", "h", 300));
    db.upsert(textItem("new", "n", 0));
    db.connection().exec("UPDATE tesras SET held_by = 'a' WHERE uid = 'held'");

    EXPECT_EQ(db.countUnpromoted(), 3);
    // The bound is strict: mid is exactly 50 old and is left out, while old, at 100, is returned.
    QStringList older = uidsOf(db.unpromotedOlderThan(kNow - 50));
    older.sort();
    EXPECT_EQ(older, QStringList{"old"});
    // The argument is how many of the newest rows to spare. Sparing 0 returns all three, sparing 2
    // leaves only old, and sparing 3 leaves nothing.
    EXPECT_EQ(uidsOf(db.unpromotedBeyond(0)), (QStringList{"new", "mid", "old"}));
    EXPECT_EQ(db.unpromotedBeyond(2), (QList<BlobRow>{{"k1", "old"}}));
    EXPECT_TRUE(db.unpromotedBeyond(3).isEmpty());
}

TEST_F(StoreTest, ClearUnpromotedRemovesTheUnkeptHistory) {
    // A blob key is an orphan only when no remaining row uses it. k-shared survives through a kept
    // row and k-held through a held one, so only k-orphan may be reported for removal.
    db.upsert(withBlob("shared", "k-shared", 10));
    db.upsert(withBlob("kept", "k-shared", 10, true));
    db.upsert(withBlob("orphan", "k-orphan", 10));
    db.upsert(withBlob("heldOnly", "k-held", 10));
    db.upsert(withBlob("unkeptHeldKey", "k-held", 10));
    db.upsert(textItem("plain", "p"));
    db.connection().exec("UPDATE tesras SET held_by = 'acct' WHERE uid = 'heldOnly'");
    // One row that will be removed and one that will stay get the same queue entry, rejection and
    // copy context, so the checks below can compare what happens to each.
    for (const char* uid : {"orphan", "kept"}) {
        db.queueOpInTxn(uid, kOpPush, 1);
        db.recordRejection(uid, kOpDelete, 400, 1);
        db.setCopyContext(uid, {.before = "b"}, 1);
    }

    const qint64 at = kNow + 99;
    const ClearedHistory cleared = db.clearUnpromoted(at, /*queueDeletes=*/true);
    QStringList uids = cleared.uids;
    uids.sort();
    EXPECT_EQ(uids, (QStringList{"orphan", "plain", "shared", "unkeptHeldKey"}));
    EXPECT_EQ(cleared.orphanBlobKeys, QSet<QString>{"k-orphan"});
    EXPECT_EQ(column("SELECT uid FROM tesras ORDER BY uid"), (QStringList{"heldOnly", "kept"}));
    // Two items remain, and each has one row in both search tables, which makes 4.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras_fts") + scalar("SELECT COUNT(*) FROM tesras_tri"), 4);
    // The delete replaced the push queued for orphan. The push of the kept row still has its own
    // time, 1.
    EXPECT_EQ(
        column("SELECT uid || op || queued_at FROM pending_ops ORDER BY uid"),
        (QStringList{"keptpush1", QStringLiteral("orphandelete%1").arg(at), QStringLiteral("plaindelete%1").arg(at),
                     QStringLiteral("shareddelete%1").arg(at), QStringLiteral("unkeptHeldKeydelete%1").arg(at)}));
    EXPECT_EQ(db.rejectionFor("orphan"), std::nullopt);
    EXPECT_TRUE(db.rejectionFor("kept").has_value());
    EXPECT_EQ(db.copyContextOf("orphan"), std::nullopt);
    EXPECT_TRUE(db.copyContextOf("kept").has_value());

    const ClearedHistory none = db.clearUnpromoted(at + 1, true);
    EXPECT_TRUE(none.uids.isEmpty());
    EXPECT_TRUE(none.orphanBlobKeys.isEmpty());
    // The second run finds nothing to clear and queues nothing: the four deletes and the kept push
    // are still there.
    EXPECT_EQ(db.pendingCount(), 5);
}

// Each delete of a cleared history is stamped after the copy it deletes, as a single delete is.
TEST_F(StoreTest, ClearUnpromotedStampsEachDeleteAfterItsCopy) {
    // This copy is stamped 3600 past the clearing time. A delete stamped kNow would look older
    // than the copy, so it gets the copy's time plus one, 3601 past kNow. The other item is older
    // than kNow, and its delete keeps the clearing time.
    Tesra ahead = textItem("ahead", "from a clock ahead");
    ahead.updatedAt = kNow + 3'600;
    db.upsert(ahead);
    db.upsert(textItem("older", "older", 100));
    db.clearUnpromoted(kNow, /*queueDeletes=*/true);
    EXPECT_EQ(
        column("SELECT uid || op || queued_at FROM pending_ops ORDER BY uid"),
        (QStringList{QStringLiteral("aheaddelete%1").arg(kNow + 3'601), QStringLiteral("olderdelete%1").arg(kNow)}));
}

TEST_F(StoreTest, FailedClearUnpromotedKeepsEverything) {
    db.upsert(withBlob("a", "k", 10));
    db.queueOpInTxn("a", kOpPush, 1);
    db.setCopyContext("a", {.before = "b"}, 1);
    failOn("DELETE", "tesras");
    EXPECT_THROW(db.clearUnpromoted(5, true), tesra::sql::SqlError);
    // The push is still queued at time 1, so no delete took its place.
    EXPECT_EQ(queued(), (QList<PendingOp>{{"push", 1, "a"}}));
    // The search rows must survive as well, or the item would still exist but could not be found.
    EXPECT_EQ(indexRows("a"), 2);
    EXPECT_TRUE(db.copyContextOf("a").has_value());
}

TEST_F(StoreTest, BlobPresence) {
    db.upsert(withBlob("p1", "k1", 30), /*haveBlob=*/true);
    db.upsert(withBlob("p2", "k2", 20));
    db.upsert(withBlob("held", "k3", 10));
    // Each of the next items fails one condition of photosMissingBlob: this one is not a photo,
    // nokey has no key, and held is on hold. p1 already has its blob, so only p2 is listed.
    Tesra file = withBlob("file", "k4", 5);
    file.kind = Kind::file;
    db.upsert(file);
    Tesra noKey = withBlob("nokey", "", 0);
    noKey.blobKey.reset();
    db.upsert(noKey);
    db.connection().exec("UPDATE tesras SET held_by = 'a' WHERE uid = 'held'");

    EXPECT_EQ(db.photosMissingBlob(10), (QList<BlobRow>{{"k2", "p2"}}));
    // The two marks swap the roles of p1 and p2, and the query must follow them in both
    // directions.
    db.markBlobMissing("p1");
    db.markBlobLocal("p2");
    EXPECT_EQ(db.photosMissingBlob(10), (QList<BlobRow>{{"k1", "p1"}}));
    EXPECT_EQ(db.photosMissingBlob(0).size(), 0);
    // Any row with a key counts here, whatever its kind, hold or blob state. The order is newest
    // first, by the ages 5, 10, 20 and 30.
    EXPECT_EQ(uidsOf(db.allWithBlob()), (QStringList{"file", "held", "p2", "p1"}));
}
