#pragma once

#include "data/sync/engine/pulled_writer.h"

#include <QCoroTask>

#include <memory>

namespace tesra::store {
class TesraDb;
}

namespace tesra::sync {

// The one PulledWriter of the engine, for the store it writes to now: made on first use, made again when the store
// changes, and finished (its merges narrowed, its connection closed) when a run of writes ends. The pull, the
// queueing after a sign-in and the AI-record seeding share it, so their writes on the worker never overlap.
class PulledWrites {
public:
    PulledWrites() = default;
    PulledWrites(const PulledWrites&) = delete;
    PulledWrites& operator=(const PulledWrites&) = delete;

    [[nodiscard]] PulledWriter& writer(store::TesraDb& db);
    // Ends the run of writes, off the event loop.
    [[nodiscard]] QCoro::Task<void> finish();

    // A pull pass is under way: it ends the run of writes itself when it ends.
    [[nodiscard]] bool passRunning() const { return m_passRunning; }
    void setPassRunning(bool running) { m_passRunning = running; }

private:
    // Waited for when it goes: a page under way is written whole.
    std::unique_ptr<PulledWriter> m_writer;
    bool m_passRunning = false;
};

} // namespace tesra::sync
