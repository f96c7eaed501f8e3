#pragma once

#include "data/sqlite/database.h"
#include "data/sqlite/statement_cache.h"
#include "data/store/index_text.h"
#include "data/store/item_row.h"
#include "data/store/sync_records.h"
#include "data/store/wal_checkpointer.h"
#include "models/copy_context.h"
#include "models/reminder.h"
#include "models/rich_body.h"
#include "models/tesra.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tesra::store {

class IndexMerger;
class IndexRepair;
class WriterTurns;

// The one SQLite store of items, their full-text index rows and everything kept per item. One connection,
// synchronous calls from the UI thread. Multi-statement writes run in one transaction of their own and roll
// back and rethrow on any error; members ending in "InTxn" open none. Errors are sql::SqlError.
//
// The members are implemented by concern: tesra_db.cpp (open, schema), index_rows.cpp, item_rows.cpp,
// sync_rows.cpp, held_rows.cpp, side_rows.cpp.
class TesraDb {
public:
    using HaveBlob = std::function<bool(const models::Tesra&)>;

    // Opens (creating when missing) a database file in WAL mode with synchronous=NORMAL and brings its
    // schema and data up to date; rebuilds the full-text index when its rows no longer pair with the items'
    // rowids. When the last run ended without closing the store the index is read through off this thread and
    // mended there when damaged (onIndexRebuilt tells). Throws
    // SqlError, or NewerStoreError for a file a newer version marked, which it leaves untouched.
    [[nodiscard]] static TesraDb open(const QString& path);
    // A connection that only reads a store file another connection opened: in WAL mode it sees what the writer
    // committed and never blocks it. Its ranking memory is loaded at once. `damaged` hears of its statements that
    // fail on a damaged page (the writer's damageReport()). Throws SqlError.
    [[nodiscard]] static TesraDb openReader(const QString& path, std::function<void()> damaged = {});
    // A private in-memory database with the same schema.
    [[nodiscard]] static TesraDb memory();
    // Schema step and data migrations on a raw connection, for callers that build their own.
    static void migrate(sql::Database& db);

    // Keeps a connection already migrated.
    explicit TesraDb(sql::Database db);
    TesraDb(TesraDb&&) noexcept;
    TesraDb& operator=(TesraDb&&) noexcept;
    ~TesraDb();

    void dispose();
    // No row that is not held.
    [[nodiscard]] bool isEmpty();
    // Whether the full-text indexes still have merge steps to come after the last commit.
    [[nodiscard]] bool mergingIndexes() const;
    // What another connection to this store file calls when one of its statements failed on a damaged page, from
    // any thread: the store's own connections report so already. The first report of a store file checks its
    // full-text index and rebuilds it off this thread when it does not read back (IndexRepair); none for a store in
    // memory.
    [[nodiscard]] std::function<void()> damageReport() const;
    // Called on this thread once the full-text index was found damaged and rebuilt.
    void onIndexRebuilt(std::function<void()> rebuilt);
    // Keeps the write-ahead log from being cut while a burst of writes runs (nothing on a store in memory).
    [[nodiscard]] WalCheckpointer::Hold holdLogCuts();
    // A second writer connection to this store's file, for one worker thread that writes a long run of rows (an
    // import) so the full-text work never holds the UI thread; null for a store in memory. It writes with the same
    // settings and queue versions; its commits count as this store's for the log's checkpoints and the log is not
    // cut while it lives. Its transactions and this one's wait for each other: the caller keeps its
    // transactions short and lets this one's writes go first (WriterTurns). No merge steps follow its commits.
    [[nodiscard]] std::unique_ptr<TesraDb> openSecondWriter();
    // The same for a worker that writes now and then for as long as this store is open (long copies): the log is
    // still cut between its writes. It must be closed before this store.
    [[nodiscard]] std::unique_ptr<TesraDb> openLastingWriter();
    // How the writer connection takes turns with the workers' (a second writer's, the index merger's); null for a
    // store in memory.
    [[nodiscard]] const WriterTurns* writerTurns() const { return m_turns.get(); }
    // The raw connection, for the store's own collaborators (search, migrations) and tests.
    [[nodiscard]] sql::Database& connection() { return m_db; }

    // ---- Index rows ----
    // Whether the full-text indexes still have segments to merge after this connection's commits; the merging
    // runs in small steps between turns of the event loop.
    [[nodiscard]] bool indexMergesPending() const;
    // Rewrites the uid's index rows from its stored row; nothing when there is no row.
    void reindexFts(const QString& uid);
    // Drops and recreates both full-text tables and refills them from every row, held rows included. Opens no
    // transaction.
    void reindexAll();
    // Whether the index rows of the oldest and newest items (by rowid) carry those items' uids. A few dozen
    // lookups: a renumbering of the rows (VACUUM after deletions, a dump and reload) or a writer that left
    // the index behind shows at the ends.
    [[nodiscard]] bool indexPairsWithItems();
    // FTS5's own integrity check of both full-text tables: false when a page of either is damaged (a write cut
    // short by a crash or a failing disk), which leaves searches failing or missing items until a rebuild.
    // Reads the whole index: seconds on a large store.
    [[nodiscard]] bool indexIntact();
    // Writes items and their index rows into an empty database in one transaction. `derived` index texts are
    // used where given; the rest are derived here.
    void bulkLoad(const QList<models::Tesra>& items, const HaveBlob& haveBlob,
                  const QHash<QString, IndexText>& derived = {});

    // ---- Item rows ----
    // Opens a transaction of its own, or nests inside the caller's. With `queuePush` the write is a change made
    // here: it is stamped at least a second after the stored copy (see changeStamp).
    void upsert(const models::Tesra& item, bool haveBlob = false, bool queuePush = false);
    // The time a change made here at `now` is stamped with: `now`, or one second after the stored copy's time
    // when that is as late. Times are whole seconds and the newer time wins everywhere, so a second change within
    // a second (or one made while this clock is behind the copy's) must still be newer than the first.
    [[nodiscard]] qint64 changeStamp(const QString& uid, qint64 now);
    // An item whose uid has no row yet, with its index texts derived beforehand (on a worker), so a long
    // import spends only the writes on the thread that holds the connection.
    struct NewRow {
        models::Tesra item;
        bool haveBlob = false;
        IndexText text;
    };
    // An entry insertNew could not write, by its place in the list.
    struct RowFailure {
        qsizetype index = 0;
        QString error;
        bool diskFull = false; // SQLite found no space for it
    };
    // Writes `rows` inside the caller's transaction: each item row in a savepoint of its own, so one that fails
    // (a uid that has a row after all) loses only its own writes and comes back as a failure; then the index
    // rows of those written (see insertIndexRows). An error that ends the caller's transaction (a full disk)
    // throws, as does one writing the index rows.
    QList<RowFailure> insertNew(const QList<NewRow>& rows, bool queuePush);
    void upsertMany(const QList<models::Tesra>& items, const QHash<QString, IndexText>& derived = {},
                    const HaveBlob& haveBlob = {});
    // The same inside the caller's transaction, for writers that make other writes in it too (a pulled page).
    // `between` runs before each row is written; it may throw to end the write, and the caller's transaction then
    // rolls back (a worker that gives way to the UI thread's write).
    void upsertManyInTxn(const QList<models::Tesra>& items, const QHash<QString, IndexText>& derived = {},
                         const HaveBlob& haveBlob = {}, const std::function<void()>& between = {});
    // A capture's writes made and undone, so the first capture after a start finds their statements prepared
    // (the item row's, its tally triggers', the full-text tables' own) and their pages read. Changes nothing;
    // a failure is only logged.
    void warmWrites();
    // Moves the item to the top of the newest-first lists; with `queuePush` stamped as by changeStamp.
    void touch(const QString& uid, qint64 time, bool queuePush);
    // Deletes the item row, its index rows, vectors, AI record and personal rows. Queue, rejections and
    // reminders stay.
    void deleteItem(const QString& uid);
    // Deletes the item as deleteItem does and drops its queued push and push rejection. With `queueDelete` the
    // delete is queued, stamped as a change made here at `time` (see changeStamp).
    void deleteAndQueue(const QString& uid, qint64 time, bool queueDelete);
    void queueOpInTxn(const QString& uid, QStringView op, qint64 time);

    [[nodiscard]] std::optional<models::Tesra> getByUid(const QString& uid);
    [[nodiscard]] QList<models::Tesra> byUids(const QStringList& uids);
    // The same items as a result list holds them (item_row::ItemForm::listed).
    [[nodiscard]] QList<models::Tesra> listedByUids(const QStringList& uids);
    [[nodiscard]] QList<models::Tesra> allRows();
    // The uids of allRows, in its order: lets a long reader fetch the rows a page at a time with byUids.
    [[nodiscard]] QStringList allUids();
    // The uid of an unheld text item with exactly this content (never a photo or file whose extracted text
    // happens to match).
    [[nodiscard]] std::optional<QString> uidByContent(const QString& text);
    [[nodiscard]] std::optional<qint64> updatedAtOf(const QString& uid);
    [[nodiscard]] std::optional<QString> mostRecentUid();
    [[nodiscard]] std::optional<QString> nthMostRecentUid(int n);
    [[nodiscard]] LocalAggregate localAggregate();

    // ---- Sync queue and rejections ----
    // The oldest pending operations, kPendingBatch of them at most.
    [[nodiscard]] QList<PendingOp> pendingOps();
    [[nodiscard]] int pendingCount();
    [[nodiscard]] bool hasPendingDelete(const QString& uid);
    void clearOpsForUid(const QString& uid);
    // Removes the operation if it is still the one `sent` read; one queued again meanwhile (an edit while its
    // push was out, a second delete) stays for the next pass. Answers whether it removed it.
    bool clearSentOp(const PendingOp& sent);
    // Forgets the whole queue, every rejection and every unpushed AI record, in one transaction.
    void clearAllPendingSync();
    void recordRejection(const QString& uid, QStringView op, int status, qint64 time);
    void clearRejection(const QString& uid, QStringView op);
    [[nodiscard]] std::optional<Rejection> rejectionFor(const QString& uid);
    [[nodiscard]] QList<RejectionEntry> allRejections(int limit = 50);
    [[nodiscard]] int rejectionCount();
    [[nodiscard]] SyncStateCode syncStateFor(const QString& uid);
    // The uids the account holds by this bookkeeping: unheld rows with no push queued or refused (their last change
    // reached it, or came from it), and the uids of queued deletes (not yet carried out there).
    [[nodiscard]] QSet<QString> uidsOnAccount();

    // ---- Held rows ----
    int holdAll(const QString& accountId);
    int holdOldest(int n);
    int releaseHeld(const QString& accountId);
    int releaseAllHeld();
    // An account bind's bookkeeping in one transaction. With `holdFor` (a switch away from that account):
    // the whole queue, every rejection and every unpushed AI record are forgotten and every unheld row is
    // held under it. With `releaseFor`: the rows held under that account come back, each queued for push at
    // its updated time (edits made before the switch away were dropped with the queue). Answers how many
    // rows came back.
    int bindAccountRows(const std::optional<QString>& holdFor, const std::optional<QString>& releaseFor);
    // Queues a push of every unheld row at its updated time (clearing its push rejection), in one transaction.
    void queuePushForAll();
    [[nodiscard]] int countHeld();
    [[nodiscard]] QList<BlobRow> heldRows();

    // ---- Retention ----
    [[nodiscard]] QList<BlobRow> unpromotedOlderThan(qint64 time);
    [[nodiscard]] QList<BlobRow> unpromotedBeyond(int n);
    [[nodiscard]] int countUnpromoted();
    ClearedHistory clearUnpromoted(qint64 time, bool queueDeletes);

    // ---- Blob presence ----
    void markBlobLocal(const QString& uid);
    void markBlobMissing(const QString& uid);
    [[nodiscard]] QList<BlobRow> photosMissingBlob(int limit);
    [[nodiscard]] QList<BlobRow> allWithBlob();

    // ---- Side rows ----
    void setCopyContext(const QString& uid, const models::CopyContext& context, qint64 time);
    [[nodiscard]] std::optional<models::CopyContext> copyContextOf(const QString& uid);
    void deleteCopyContext(const QString& uid);
    void clearCopyContext();
    void setRich(const QString& uid, const models::RichBody& rich);
    [[nodiscard]] std::optional<models::RichBody> richOf(const QString& uid);
    void recordUse(const QString& uid, qint64 now);
    void clearPersonalMemory();
    qint64 addReminder(const QString& uid, qint64 remindAtMs);
    [[nodiscard]] QList<models::Reminder> remindersFor(const QString& uid);
    [[nodiscard]] QList<models::Reminder> dueReminders(qint64 nowMs);
    void clearReminder(qint64 id);
    void markReminderFired(qint64 id);

private:
    sql::StatementCache::Lease statement(const char* sql) { return m_statements.get(m_db, sql); }
    // The row id of the uid's item row, which its index rows share.
    [[nodiscard]] std::optional<qint64> rowIdOf(const QString& uid);
    void writeIndexRows(qint64 rowId, const IndexText& text);
    // Notes in index_changes that the item's word-index rows changed; none: the whole index did.
    void logIndexChange(std::optional<qint64> rowId);
    // FTS5 keeps the terms of the index rows a transaction writes in memory until it commits, unless a
    // statement that may have to be undone midway comes first (an item row's upsert, which its tally triggers
    // make one; a savepoint): that writes them out as a segment of their own. Writers of many items therefore
    // write every item row before any index row.
    void insertIndexRows(qint64 rowId, const IndexText& text);
    void deleteIndexRows(qint64 rowId);
    // Derives index texts of `count` rows on worker threads, a batch ahead, and hands each batch (its first
    // row and its texts) to `write` on this thread, in order. `derive` must be pure; `write` may throw, which
    // ends the run after the workers stopped.
    void deriveAndWrite(qsizetype count, const std::function<IndexText(qsizetype)>& derive,
                        const std::function<void(qsizetype, const QList<IndexText>&)>& write);
    // The rows every delete removes with the item: index rows, vectors, AI record and personal rows.
    void deleteItemRowsInTxn(const QString& uid);
    void deletePersonalRowsInTxn(const QString& uid);
    // Writes the item row with upsert's conflict rule and returns its row id and attachment text.
    std::pair<qint64, QString> upsertRowInTxn(const models::Tesra& item, bool haveBlob);
    QList<BlobRow> blobRows(const char* sql, const std::optional<qint64>& parameter = std::nullopt);
    [[nodiscard]] QList<models::Tesra> itemsByUids(const QStringList& uids, item_row::ItemForm form);
    int countOf(const char* sql);
    // The version an operation queued now takes: above every version this connection has read or written.
    qint64 nextQueueVersion();
    void seeQueueVersions();
    // Runs a write and answers how many rows it changed.
    int changedBy(const char* sql, const std::optional<QString>& parameter = std::nullopt);

    // A second writer's: keeps the state its commits report to for the checkpointer; outlives the connection.
    WalCheckpointer::Hold m_reportsTo;
    sql::Database m_db;
    sql::StatementCache m_statements; // after m_db: finalised before the connection closes
    // A store file's log is copied back off the UI thread; stopped before the connection closes.
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    // The writer of a store file takes turns with the workers' connections, and has its full-text indexes merged
    // on a worker after its commits; the merger goes first.
    std::unique_ptr<WriterTurns> m_turns;
    std::unique_ptr<IndexMerger> m_merger;
    // Uses the turns and reports to the checkpointer: stopped before either goes.
    std::unique_ptr<IndexRepair> m_repair;
    // The highest queue version known; none until the queue is first read or written. A second writer shares it.
    struct QueueVersions {
        std::mutex mutex;
        std::optional<qint64> last;
    };
    std::shared_ptr<QueueVersions> m_queueVersions = std::make_shared<QueueVersions>();
};

} // namespace tesra::store
