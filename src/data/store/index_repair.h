#pragma once

#include "data/store/writer_turns.h"

#include <QObject>

#include <functional>
#include <memory>
#include <thread>

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// Mends a full-text index found damaged while the store is in use. The store's check at open reads the whole
// index only after a run that ended without closing the store; damage in a store closed cleanly (a failing disk,
// a file copied while it was written) shows only when a search or a merge step fails on it, and then every search
// falls back to substring matching, and every merge step fails, for good.
//
// Each of the store's connections reports such a failure (sql::Database::setDamageReport). The first report
// wakes a thread of the repair's own, which reads both tables through on a writer connection of its own (a read,
// holding up no one) and, when they do not read back, rebuilds them there beside the store's writes
// (IndexRebuild), then tells the thread that made the repair. Once per repair: a second failure changes nothing,
// whatever the first one found. A page that does not parse cannot be freed by dropping its table: then, or when the
// store still fails SQLite's integrity check after the rebuild, the whole store is rebuilt into a fresh copy
// (FreshCopy). What could not be mended is logged as one warning.
//
// After a run that ended without closing the store the index is checked the same way (check()), so a start never
// waits for a read of the whole index.
class IndexRepair {
public:
    // `connect` opens the repair's writer connection on its thread; `turns` are the UI connection's, whose
    // waiting writes go before each of the rebuild's transactions.
    IndexRepair(std::function<sql::Database()> connect, const WriterTurns& turns);
    // Stops a repair under way (its fresh tables stay until the store next opens) and waits for its thread.
    ~IndexRepair();
    IndexRepair(const IndexRepair&) = delete;
    IndexRepair& operator=(const IndexRepair&) = delete;

    // What a connection calls when one of its statements failed on a damaged page: callable from any thread, also
    // after the repair is gone, when it does nothing.
    [[nodiscard]] std::function<void()> report() const;
    // Reads the index through once on the repair's thread and mends it as a report would, without using up the
    // repair of a report that comes later.
    void check();
    // Called on the thread that made the repair once the index was rebuilt, never when it read back intact.
    void onRebuilt(std::function<void()> rebuilt) { m_rebuilt = std::move(rebuilt); }

private:
    struct Alarm;
    void run();
    // True when it found damage and mended it.
    bool mend();

    std::function<sql::Database()> m_connect;
    const WriterTurns& m_turns;
    std::shared_ptr<Alarm> m_alarm;
    // Lives on the thread that made the repair: the rebuilt call is queued to it, and dropped with it.
    QObject m_home;
    std::function<void()> m_rebuilt;
    std::thread m_thread; // last: starts once the rest is set
};

} // namespace tesra::store
