#include "data/store/writer_turns.h"

#include "data/sqlite/database.h"

#include <sqlite3.h>

#include <thread>

namespace tesra::store {

namespace {

// Long enough for a UI thread that retries every millisecond to take the lock, short against a transaction.
constexpr std::chrono::milliseconds kStepAside{3};

} // namespace

WriterTurns::WriterTurns(sql::Database& ui) : m_ui(ui.handle()) { sqlite3_busy_handler(m_ui, &WriterTurns::busy, this); }

WriterTurns::~WriterTurns() { sqlite3_busy_timeout(m_ui, int(kTimeout.count())); }

void WriterTurns::yieldIfAsked() {
    if (m_asked.exchange(false)) std::this_thread::sleep_for(kStepAside);
}

int WriterTurns::busy(void* self, int count) {
    auto* turns = static_cast<WriterTurns*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) turns->m_waitStart = now;
    if (now - turns->m_waitStart >= kTimeout) return 0; // gives up: the write fails with "database is locked"
    turns->m_asked = true;
    sqlite3_sleep(1);
    return 1;
}

} // namespace tesra::store
