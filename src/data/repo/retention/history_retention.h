#pragma once

#include "data/store/sync_records.h"

#include <functional>

namespace tesra {
class Clock;
}

namespace tesra::store {
class TesraDb;
}

namespace tesra::prefs {
struct Preferences;
}

namespace tesra::repo {

// History retention and clearing: history items (neither kept nor held) age out by count and by days, and the
// user can clear them all at once. The repository decides when (never while a vault key is held) and forgets
// what went in its own memories.
class HistoryRetention {
public:
    HistoryRetention(std::function<store::TesraDb*()> db, const prefs::Preferences& prefs, const Clock& clock);

    // Deletes the history items beyond the count limit and older than the day limit; the rows deleted, whose
    // blob files other items may still name. Store errors pass on (sql::SqlError).
    QList<store::BlobRow> enforce();
    // Deletes every history item, queueing the deletes for sync when `queueDeletes`; the uids deleted and the
    // blob keys no item names any more.
    store::ClearedHistory clear(bool queueDeletes);

private:
    std::function<store::TesraDb*()> m_db;
    const prefs::Preferences& m_prefs;
    const Clock& m_clock;
};

} // namespace tesra::repo
