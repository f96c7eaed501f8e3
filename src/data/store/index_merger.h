#pragma once

#include <QTimer>

#include <functional>

struct sqlite3;
class QThread;

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// Merges the full-text indexes' segments between turns of the event loop, a few pages at a time. Left to
// itself, FTS5 merges inside the commit that crosses its work threshold: every twenty-odd captures one commit
// on the UI thread spent 10-20 ms merging. The store file is set to merge only when asked (or when a level
// overflows), and the writer's own merger asks after each of its commits until nothing is left to merge.
class IndexMerger {
public:
    // Leaf pages one step writes at most: one to two milliseconds of work at 100,000 items.
    static constexpr int kPagesPerStep = 16;
    // The same while a writer waits for the merges before it goes on (a restore's or a pull's next batch): each
    // step also rewrites the first leaf of every segment it reads from and commits, so a restore's merging
    // took a quarter less CPU in steps of 64 pages, at three to five milliseconds a step.
    static constexpr int kPagesPerAwaitedStep = 64;

    // Stops FTS5 merging inside commits on both full-text tables of `db`; the setting is kept in the file, so
    // every connection follows it.
    static void deferMerges(sql::Database& db);
    // Runs `writes` (a bulk load, a rebuild) with FTS5 merging as it goes, as it does by default, so a large
    // write leaves compact indexes rather than a backlog; all in one savepoint, which undoes everything if
    // `writes` throws.
    static void mergeWhileWriting(sql::Database& db, const std::function<void()>& writes);

    // Merges after each commit `writer` makes on this thread, while its event loop turns.
    explicit IndexMerger(sql::Database& writer);
    ~IndexMerger();
    IndexMerger(const IndexMerger&) = delete;
    IndexMerger& operator=(const IndexMerger&) = delete;

    // Whether merge steps are still to come.
    [[nodiscard]] bool busy() const { return m_timer.isActive(); }
    // busy(), asked by a writer that waits for the merges: the steps until they are done are larger.
    [[nodiscard]] bool awaited();

private:
    static int afterCommit(void* self);
    void step();

    sqlite3* m_db;
    QThread* m_thread;
    QTimer m_timer;
    // The table the next step merges, in the order of kTables.
    int m_table = 0;
    // Our own step's commit asks for nothing.
    bool m_stepping = false;
    bool m_awaited = false;
};

} // namespace tesra::store
