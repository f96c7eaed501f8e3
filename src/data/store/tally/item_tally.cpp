/*
 * Maintains a small table of item counts and byte sums, one row for each combination of kept and
 * held. Triggers on tesras move an item's share between those rows as it is inserted, deleted or
 * changed, so reading the totals never scans the items. Installing creates the table and triggers
 * and counts the existing rows once; it has to run before the first read, which expects the table
 * to exist.
 */
#include "data/store/tally/item_tally.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/savepoint.h"

namespace tesra::store {
namespace {

bool tableExists(sql::Database& db, const char* name) {
    sql::Statement st = db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
    st.bind(1, name);
    return st.step();
}

// One row per (kept, held) class. A class whose rows are all gone keeps its row at zero.
constexpr const char* kCreate =
    "CREATE TABLE item_tally (kept INTEGER NOT NULL, held INTEGER NOT NULL, items INTEGER NOT NULL, "
    "bytes INTEGER NOT NULL, PRIMARY KEY (kept, held)) WITHOUT ROWID;"

    "CREATE TRIGGER item_tally_insert AFTER INSERT ON tesras BEGIN "
    "INSERT INTO item_tally VALUES (NEW.promoted != 0, NEW.held_by IS NOT NULL, 1, ifnull(NEW.byte_size, 0)) "
    "ON CONFLICT (kept, held) DO UPDATE SET items = items + 1, bytes = bytes + excluded.bytes; END;"

    "CREATE TRIGGER item_tally_delete AFTER DELETE ON tesras BEGIN "
    "UPDATE item_tally SET items = items - 1, bytes = bytes - ifnull(OLD.byte_size, 0) "
    "WHERE kept = (OLD.promoted != 0) AND held = (OLD.held_by IS NOT NULL); END;"

    // Most updates (touches, uses, enrichment, an upsert that keeps class and size) change nothing counted.
    "CREATE TRIGGER item_tally_update AFTER UPDATE OF promoted, held_by, byte_size ON tesras "
    "WHEN (OLD.promoted != 0) != (NEW.promoted != 0) OR (OLD.held_by IS NULL) != (NEW.held_by IS NULL) "
    "OR OLD.byte_size IS NOT NEW.byte_size BEGIN "
    "UPDATE item_tally SET items = items - 1, bytes = bytes - ifnull(OLD.byte_size, 0) "
    "WHERE kept = (OLD.promoted != 0) AND held = (OLD.held_by IS NOT NULL); "
    "INSERT INTO item_tally VALUES (NEW.promoted != 0, NEW.held_by IS NOT NULL, 1, ifnull(NEW.byte_size, 0)) "
    "ON CONFLICT (kept, held) DO UPDATE SET items = items + 1, bytes = bytes + excluded.bytes; END;"

    "INSERT INTO item_tally SELECT promoted != 0, held_by IS NOT NULL, COUNT(*), ifnull(SUM(byte_size), 0) "
    "FROM tesras GROUP BY 1, 2;";

} // namespace

void ItemTally::install(sql::Database& db) {
    // The table stands for the whole setup: it is created in one savepoint with its triggers and
    // first counts, so finding it means they were installed too.
    if (tableExists(db, "item_tally")) return;
    Savepoint scope(db);
    // The closing insert of the script writes to item_tally, not tesras, so it fires none of the
    // triggers just created and counts each stored item once.
    db.exec(QString::fromLatin1(kCreate));
    scope.release();
}

ItemTotals ItemTally::read(sql::Database& db) {
    sql::Statement st = db.prepare(QStringLiteral("SELECT kept, held, items, bytes FROM item_tally"));
    // A class that never had an item may have no row, so the totals start from zero.
    ItemTotals totals;
    while (st.step()) {
        const bool kept = st.boolean(0);
        const bool held = st.boolean(1);
        const qint64 items = st.int64(2);
        // Bytes are added for every class, held ones included.
        totals.bytes += st.int64(3);
        (held ? totals.held : totals.unheld) += items;
        if (kept) totals.kept += items;
        // A kept, unheld row of 3 items adds 3 to unheld, kept and keptUnheld; a held row of 2
        // that is not kept adds 2 to held alone. So unheld equals history plus keptUnheld.
        if (!held) (kept ? totals.keptUnheld : totals.history) += items;
    }
    return totals;
}

} // namespace tesra::store
