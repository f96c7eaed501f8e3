#pragma once

#include <QString>

#include <chrono>
#include <memory>

struct sqlite3;

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// Copies the write-ahead log back into the store file on a background thread with a connection of its own, so
// no commit on the UI thread waits for it. Left to itself, SQLite checkpoints inside the commit that takes the
// log past 1,000 pages, and again in every later commit while a reader keeps it from finishing.
//
// It also keeps the log file from staying large after a burst of writes. The writer must not cut the file
// itself (its `journal_size_limit` stays off): SQLite cuts it inside the first commit after the log starts
// over, and on a disk that discards freed blocks that truncate alone held the UI thread for up to seconds.
// Here the cut (a TRUNCATE checkpoint) runs on the background thread once the file is over the cap and the
// writer has been idle for a while, never while a hold is taken; it holds the write lock while it runs, so the
// writer's transactions begin IMMEDIATE and wait for it (see sql::Transaction).
class WalCheckpointer {
public:
    static constexpr int kPages = 1'000;

    struct Cut {
        // A log file over this many bytes is cut back to nothing.
        qint64 capBytes = 64 * 1024 * 1024;
        // How long the writer must have committed nothing first: a cut that meets a write makes it wait.
        std::chrono::milliseconds afterIdle{2'000};
    };

    // While a hold lives, the log is not cut; the writer counts as busy until the last hold ends. Outlives the
    // checkpointer safely.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&&) noexcept = default;
        Hold& operator=(Hold&&) noexcept;
        ~Hold();

    private:
        friend class WalCheckpointer;
        struct State;
        explicit Hold(std::shared_ptr<State> state);
        void end();
        std::shared_ptr<State> m_state;
    };

    // Takes checkpointing over from `writer`, a connection in WAL mode to the file at `path` whose
    // `journal_size_limit` is off.
    WalCheckpointer(sql::Database& writer, QString path, Cut cut);
    WalCheckpointer(sql::Database& writer, QString path);
    // Waits for a checkpoint under way and hands checkpointing back to the writer.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Keeps the log uncut during a burst of writes with pauses between them (a restore, a pull), so no cut
    // makes one of its transactions wait.
    [[nodiscard]] Hold hold();
    // Counts the commits of `other`, a second writer connection to the same file (an import's, on a worker), as
    // the writer's own: its large commits ask for a copy too. The log is not cut while the answered hold lives,
    // which must outlive `other`'s last commit.
    [[nodiscard]] Hold watch(sql::Database& other);
    // The same without keeping the log uncut, for a connection that writes now and then for as long as the writer
    // lives (the index merger's) and closes before this checkpointer is destroyed.
    void report(sql::Database& other);

private:
    class Worker;
    static int afterCommit(void* self, sqlite3* db, const char* schema, int pages);

    sqlite3* m_writer;
    std::shared_ptr<Hold::State> m_state;
    std::unique_ptr<Worker> m_worker;
};

} // namespace tesra::store
