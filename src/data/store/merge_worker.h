#pragma once

#include "data/store/writer_turns.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// Runs the full-text indexes' merge steps on a thread and a writer connection of its own, so the UI thread never
// spends a step's time: FTS5 writes out a term's whole list of rows before it looks at a step's page budget, so
// a level merge of a common word took 10-16 ms a step, whatever the budget. Each step is a transaction of its
// own, and gives way the moment the UI connection waits for the lock: it is undone at once and done again after
// the UI's write, so a capture waits a millisecond or two for a merge, not a whole step. Not always: a step
// given up kMostGivenUp times in a row runs to its end, or captures that come faster than one long step would
// hold the merging back until a level's segments pile up and a capture's commit merges them all.
class MergeWorker {
public:
    static constexpr int kMostGivenUp = 2;
    // The full-text tables, in the order a run merges them.
    static constexpr const char* kTables[] = {"tesras_fts", "tesras_tri"};
    // Leaf pages a step writes at most, and the same while a writer waits for the merges before it goes on.
    struct Pages {
        int step = 0;
        int awaitedStep = 0;
    };

    // One merge step of up to `pages` leaf pages on `table`, in a transaction of its own unless one is open; answers
    // whether there was a level to merge. `rc` is SQLite's answer.
    static bool mergeStep(sqlite3* db, const char* table, int pages, int* rc);

    // `connect` opens the worker's connection, on the worker's thread, when it first merges. `settled` is called
    // on the worker's thread each time a run of steps ends with none asked for after it.
    MergeWorker(std::function<sql::Database()> connect, const WriterTurns& turns, Pages pages,
                std::function<void()> settled);
    // Gives up the step under way (nothing of it is kept) and closes the connection.
    ~MergeWorker();
    MergeWorker(const MergeWorker&) = delete;
    MergeWorker& operator=(const MergeWorker&) = delete;

    // Merge steps on every table until each finds nothing to merge; a run under way takes it up.
    void ask();
    // Whether a run is asked for or under way.
    [[nodiscard]] bool busy() const;
    // While set, steps are awaitedStep pages; a run that ends clears it.
    void setAwaited(bool awaited);

private:
    void run();
    void mergeAll();
    // Whether a commit asked for merging since the last call.
    bool takeAsked();
    // mergeStep on the worker's connection; throws SqlError, unless the step gave way.
    bool step(const char* table, int pages);
    static int giveWay(void* self);

    const std::function<sql::Database()> m_connect;
    const std::function<void()> m_settled;
    const Pages m_pages;
    // The worker thread's only.
    WriterTurns::Worker m_turns;
    std::unique_ptr<sql::Database> m_db;
    bool m_gaveWay = false;
    bool m_mayGiveWay = true;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_asked = false;
    bool m_running = false;
    std::atomic<bool> m_awaited{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread; // last: starts once the rest is set
};

} // namespace tesra::store
