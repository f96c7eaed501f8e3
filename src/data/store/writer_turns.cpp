#include "data/store/writer_turns.h"

#include "data/sqlite/database.h"

#include <sqlite3.h>

#include <thread>

namespace tesra::store {

namespace {

// Long enough for a UI thread that retries every millisecond to take the lock, short against a transaction.
constexpr std::chrono::milliseconds kStepAside{3};

} // namespace

WriterTurns::WriterTurns(sql::Database& ui) : m_ui(ui.handle()) {
    sqlite3_busy_handler(m_ui, &WriterTurns::busy, this);
}

WriterTurns::~WriterTurns() { sqlite3_busy_timeout(m_ui, int(kTimeout.count())); }

WriterTurns::Worker::Worker(const WriterTurns& turns) : m_turns(turns), m_seen(turns.m_waits.load()) {}

void WriterTurns::Worker::yieldIfAsked() {
    const std::uint64_t waits = m_turns.m_waits.load();
    if (waits == m_seen) return;
    m_seen = waits;
    std::this_thread::sleep_for(kStepAside);
}

bool WriterTurns::Worker::asked() const { return m_turns.m_waits.load(std::memory_order_relaxed) != m_seen; }

int WriterTurns::busy(void* self, int count) {
    auto* turns = static_cast<WriterTurns*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) turns->m_waitStart = now;
    if (now - turns->m_waitStart >= kTimeout) return 0; // gives up: the write fails with "database is locked"
    ++turns->m_waits;
    sqlite3_sleep(1);
    return 1;
}

} // namespace tesra::store
