#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

struct sqlite3;

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// Writer connections to one store file: the UI thread's, and workers' that write runs of short transactions (an
// import's batches, the index merger's steps). Every transaction begins IMMEDIATE, so each waits for the others'
// to end, retrying the lock now and then; a worker, starting its next transaction the moment the last one ends,
// would nearly always win that race, and a capture on the UI thread could wait out its whole busy timeout and be
// lost. So the UI connection's waits are counted and retried every millisecond, and each worker steps aside for a
// moment before its next transaction when the count moved: the UI thread waits for one of a worker's transactions
// at most, and for none of a worker that gives its transaction up at once (Worker::asked).
class WriterTurns {
public:
    // How long the UI connection waits for the lock in all before its write fails, as its busy timeout did.
    static constexpr std::chrono::milliseconds kTimeout{5'000};

    // Takes over the busy handling of `ui` until destroyed, which puts its busy timeout back.
    explicit WriterTurns(sql::Database& ui);
    ~WriterTurns();
    WriterTurns(const WriterTurns&) = delete;
    WriterTurns& operator=(const WriterTurns&) = delete;

    // One worker's side of the turns, used on that worker's thread only; each worker keeps its own, so every one
    // of them sees each wait of the UI connection.
    class Worker {
    public:
        explicit Worker(const WriterTurns& turns);
        // Before each of the worker's transactions: lets a UI write that waited since the last call go first.
        void yieldIfAsked();
        // Whether a UI write has waited since the last yieldIfAsked: a transaction the worker can give up and do
        // again later (a merge step) ends at once rather than making the UI thread wait for it.
        [[nodiscard]] bool asked() const;

    private:
        const WriterTurns& m_turns;
        std::uint64_t m_seen;
    };

private:
    static int busy(void* self, int count);

    sqlite3* m_ui;
    // How many times the UI connection has retried the lock.
    std::atomic<std::uint64_t> m_waits{0};
    // When the UI connection's current wait began (its thread only).
    std::chrono::steady_clock::time_point m_waitStart;
};

} // namespace tesra::store
