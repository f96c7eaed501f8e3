#pragma once

#include <QtGlobal>

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// How many item rows there are in each class, and their bytes.
struct ItemTotals {
    qint64 unheld = 0;     // every item not held for another account
    qint64 history = 0;    // unheld and not kept
    qint64 keptUnheld = 0; // unheld and kept
    qint64 kept = 0;       // kept, held or not
    qint64 held = 0;       // held for another account
    qint64 bytes = 0;      // byte_size over every row

    friend bool operator==(const ItemTotals&, const ItemTotals&) = default;
};

// Item counts kept current by triggers on the items table, so the sizes the window, the banners, retention and
// the settings show cost one read of a four-row table however large the store grows. The triggers run for
// every writer of the connection's file, inside the writer's own statement, so the counts commit and roll
// back with the rows they count.
class ItemTally {
public:
    // Creates the tally table and its triggers when missing and fills it from the rows already stored, all in
    // one transaction (or savepoint). The connection must have recursive triggers on, so rows that INSERT OR
    // REPLACE removes are counted out.
    static void install(sql::Database& db);

    [[nodiscard]] static ItemTotals read(sql::Database& db);
};

} // namespace tesra::store
