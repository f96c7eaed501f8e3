#pragma once

#include "data/store/writer_turns.h"

#include <QTimer>

#include <functional>
#include <memory>

struct sqlite3;
class QThread;

namespace tesra::sql {
class Database;
}

namespace tesra::store {

class MergeWorker;

// Merges the full-text indexes' segments after the writer's commits, a few pages at a time. Left to itself,
// FTS5 merges inside the commit that crosses its work threshold: every twenty-odd captures one commit on the UI
// thread spent 10-20 ms merging. The store file is set to merge only when asked (or when a level overflows), and
// the writer's own merger asks after each of its commits until nothing is left to merge: on a worker thread
// (MergeWorker), from the first turn of the writer's event loop after the commit.
class IndexMerger {
public:
    // Leaf pages one step writes at most: one to two milliseconds of work at 100,000 items.
    static constexpr int kPagesPerStep = 16;
    // The same while a writer waits for the merges before it goes on (a restore's or a pull's next batch): each
    // step also rewrites the first leaf of every segment it reads from and commits, so a restore's merging
    // took a quarter less CPU in steps of 64 pages, at three to five milliseconds a step.
    static constexpr int kPagesPerAwaitedStep = 64;

    // Merging for a run of batch transactions on a writer of their own (an import on a worker): between
    // batches, merge steps of this many pages, each in a transaction of its own, until wideStep finds nothing.
    static constexpr int kPagesPerWideStep = 500;

    // Stops FTS5 merging inside commits on both full-text tables of `db` (until a level holds 64 segments), and
    // puts back the merge width a run of wide merges left behind when it was cut short; the settings are kept in
    // the file, so every connection follows them.
    static void deferMerges(sql::Database& db);
    // Makes merge steps wait for a level of 15 segments instead of FTS5's four: each merge then rewrites three
    // to four times the data, so an import's index is rewritten about half as often (a third less time all in
    // all), and a level never reaches the 16 at which FTS5 would merge it whole inside one commit. Kept in the
    // file until narrowMerges; merge steps of other connections follow it meanwhile.
    static void widenMerges(sql::Database& db);
    // Back to FTS5's four; the steps after it leave the indexes as compact as the captures' merging does.
    static void narrowMerges(sql::Database& db);
    // One merge step of kPagesPerWideStep pages, in a transaction of its own, on the first full-text table with
    // a level to merge; answers false when neither had one.
    static bool wideStep(sql::Database& db);
    // Wide steps until no level is due, for a writer of batches between two of them; before each step `turns`
    // (may be null) lets a waiting write of the UI thread go first. A failed step is logged and loses nothing:
    // the batch before it is committed, and the next batch's steps go on where this one stopped.
    static void wideStepsUntilDone(sql::Database& db, WriterTurns::Worker* turns);
    // Runs `writes` (a bulk load, a rebuild) with FTS5 merging as it goes, as it does by default, so a large
    // write leaves compact indexes rather than a backlog; all in one savepoint, which undoes everything if
    // `writes` throws.
    static void mergeWhileWriting(sql::Database& db, const std::function<void()>& writes);

    // Merges after each commit `writer` makes on this thread, once its event loop turns: on a connection of the
    // worker's own that `connect` opens, whose steps give way to the writer's waits in `turns`.
    IndexMerger(sql::Database& writer, std::function<sql::Database()> connect, const WriterTurns& turns);
    ~IndexMerger();
    IndexMerger(const IndexMerger&) = delete;
    IndexMerger& operator=(const IndexMerger&) = delete;

    // Whether merge steps are still to come. The writer's event loop turns once when they are done, so a caller
    // that looks between turns sees the end without polling.
    [[nodiscard]] bool busy() const;
    // busy(), asked by a writer that waits for the merges: the steps until they are done are larger.
    [[nodiscard]] bool awaited();

private:
    static int afterCommit(void* self);
    void handOver();

    sqlite3* m_db;
    QThread* m_thread;
    QTimer m_timer;
    std::unique_ptr<MergeWorker> m_worker; // after m_timer: stopped before the timer goes
};

} // namespace tesra::store
