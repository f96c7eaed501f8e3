#pragma once

#include <atomic>
#include <chrono>

struct sqlite3;

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// Two writer connections to one store file: the UI thread's and a worker's that writes a long run of short
// transactions (an import's batches and merge steps). Every transaction begins IMMEDIATE, so each waits for the
// other's to end, retrying the lock now and then; the worker, starting its next transaction the moment the last
// one ends, would nearly always win that race, and a capture on the UI thread could wait out its whole busy
// timeout and be lost. So the UI connection's waits raise a flag and retry every millisecond, and the worker
// steps aside for a moment before its next transaction while the flag is up: the UI thread waits for one of the
// worker's transactions at most.
class WriterTurns {
public:
    // How long the UI connection waits for the lock in all before its write fails, as its busy timeout did.
    static constexpr std::chrono::milliseconds kTimeout{5'000};

    // Takes over the busy handling of `ui` until destroyed, which puts its busy timeout back.
    explicit WriterTurns(sql::Database& ui);
    ~WriterTurns();
    WriterTurns(const WriterTurns&) = delete;
    WriterTurns& operator=(const WriterTurns&) = delete;

    // On the worker, before each of its transactions: lets a waiting UI write go first.
    void yieldIfAsked();

private:
    static int busy(void* self, int count);

    sqlite3* m_ui;
    std::atomic<bool> m_asked{false};
    // When the UI connection's current wait began (its thread only).
    std::chrono::steady_clock::time_point m_waitStart;
};

} // namespace tesra::store
