#pragma once

#include <QString>

#include <functional>

struct sqlite3;

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// Rebuilds a store file into a fresh file beside it and copies that back over the store in one write transaction,
// for damage an in-place rebuild cannot mend: a full-text page that does not parse can be neither read nor freed,
// so dropping its table fails, and the page would stay in the file however often the index is rebuilt.
//
// Every row of every table is copied (rowids kept: the full-text rows pair with the items by rowid), then the
// indexes and triggers are made and the full-text tables filled anew from the items. The copy reads one snapshot of
// the store while its writers go on; the copy-back takes the write lock, and is given up and the copy made again
// when anything was committed since that snapshot, so nothing written meanwhile is lost. Readers of the store see the
// fresh copy from their next transaction on.
class FreshCopy {
public:
    // `store` is a writer connection to the store file with no transaction open; `stopping` is asked between steps
    // (true ends the copy: throws IndexRebuild::Stopped). `working` is told the connection a long step runs on (null
    // when none), for a stop to interrupt it.
    FreshCopy(sql::Database& store, std::function<bool()> stopping, std::function<void(sqlite3*)> working);

    // Throws SqlError (the store is left as it was), or std::runtime_error when the store kept changing under every
    // copy.
    void run();

    // The fresh file's path beside the store's.
    [[nodiscard]] static QString pathFor(const QString& storePath);
    // Removes a fresh file a copy cut short left behind, with its journal.
    static void removeLeftover(const QString& storePath);

private:
    // One copy and, when the store did not change meanwhile, its copy-back; false when it did.
    bool attempt();
    void checkStop() const;

    sql::Database& m_store;
    std::function<bool()> m_stopping;
    std::function<void(sqlite3*)> m_working;
};

} // namespace tesra::store
