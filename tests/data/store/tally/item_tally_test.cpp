/*
 * Checks that the running totals read by ItemTally equal a full count over the items table. The
 * totals are kept by triggers, so they must follow every kind of write, including raw SQL, and
 * roll back with it. A store that lacks the tally gets it, with its existing rows counted, when
 * the schema is created again.
 */
#include "data/store/tally/item_tally.h"

#include "data/store/schema.h"
#include "data/store/store_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

class ItemTallyTest : public StoreTest {
protected:
    // The same figures counted the slow way, over every row.
    ItemTotals scanned() {
        // "kept" includes held rows while "keptUnheld" does not. SUM over no rows gives NULL, so
        // ifnull turns it into 0 for an empty table.
        return ItemTotals{
            .unheld = scalar("SELECT COUNT(*) FROM tesras WHERE held_by IS NULL"),
            .history = scalar("SELECT COUNT(*) FROM tesras WHERE held_by IS NULL AND promoted = 0"),
            .keptUnheld = scalar("SELECT COUNT(*) FROM tesras WHERE held_by IS NULL AND promoted != 0"),
            .kept = scalar("SELECT COUNT(*) FROM tesras WHERE promoted != 0"),
            .held = scalar("SELECT COUNT(*) FROM tesras WHERE held_by IS NOT NULL"),
            .bytes = scalar("SELECT ifnull(SUM(byte_size), 0) FROM tesras"),
        };
    }
    Tesra item(const QString& uid, const QString& content, bool kept = false, qint64 age = 0) {
        Tesra t = textItem(uid, content, age);
        t.promoted = kept;
        return t;
    }
};

// Every way the store writes, moves or removes rows leaves the tally equal to a count over the rows.
TEST_F(ItemTallyTest, FollowsEveryWriterOfTheItemsTable) {
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The steps run in order on one store, and each relies on the rows that earlier ones left: the
    // release needs the rows held before it, and the deletes need "e" and "d". Inserting or moving
    // a step changes what the later ones test.
    const QList<Step> steps{
        {"upsert", [&] { db.upsert(item("a", "alpha")); }},
        {"upsert kept", [&] { db.upsert(item("b", "bravo words", true, 10)); }},
        {"upsert again changes size and kept", [&] { db.upsert(item("a", "alpha grew longer", true)); }},
        {"touch", [&] { db.touch("a", kNow + 5, false); }},
        {"upsertMany",
         [&] {
             db.upsertMany({item("c", "charlie", false, 20), item("d", "delta", false, 30)});
         }},
        {"rich body changes the size",
         [&] { db.setRich("c", *tesra::models::RichBody::create(1, QStringLiteral("<b>c</b>"), std::nullopt)); }},
        {"hold oldest", [&] { db.holdOldest(2); }},
        {"upsert while others are held", [&] { db.upsert(item("e", "echo")); }},
        {"release held", [&] { db.releaseHeld(kPreviousAccount.toString()); }},
        {"hold all", [&] { db.holdAll("acct"); }},
        {"release all", [&] { db.releaseAllHeld(); }},
        {"delete", [&] { db.deleteItem("e"); }},
        {"delete and queue", [&] { db.deleteAndQueue("d", kNow, true); }},
        {"insert or replace",
         [&] {
             // SQLite fires delete triggers for a row removed by REPLACE only when recursive
             // triggers are on. Without them the old "b" would stay in the totals beside the new
             // one.
             db.connection().exec("INSERT OR REPLACE INTO tesras (uid, created_at, updated_at, kind, source, "
                                  "promoted, byte_size) VALUES ('b', 1, 1, 'string', 'clipboard', 0, 7)");
         }},
        {"raw size update", [&] { db.connection().exec("UPDATE tesras SET byte_size = byte_size + 3"); }},
        {"clear history", [&] { db.clearUnpromoted(kNow, false); }},
        {"bulk load",
         [&] {
             TesraDb fresh = TesraDb::memory();
             // The uid "x" is loaded twice and the last version wins, so two items remain, with
             // the bytes of "xray again" plus 6 for "yankee".
             fresh.bulkLoad({item("x", "xray"), item("y", "yankee", true), item("x", "xray again")}, {});
             EXPECT_EQ(ItemTally::read(fresh.connection()).unheld, 2);
             EXPECT_EQ(ItemTally::read(fresh.connection()).bytes, QString("xray again").size() + 6);
             // The load went into a separate store. This write gives the main one a change for the
             // loop to compare as well.
             db.upsert(item("z", "zulu"));
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        // Comparing after each step ties a mismatch to the write that caused it, which the trace
        // names.
        EXPECT_EQ(ItemTally::read(db.connection()), scanned());
    }
    EXPECT_FALSE(db.isEmpty());
    EXPECT_EQ(db.countUnpromoted(), scanned().history);
    // The aggregate uses the kept count that includes held rows.
    EXPECT_EQ(db.localAggregate(), (LocalAggregate{scanned().bytes, scanned().kept}));
}

TEST_F(ItemTallyTest, AWriteThatRollsBackLeavesTheCountsAsTheyWere) {
    db.upsert(item("a", "alpha"));
    const ItemTotals before = ItemTally::read(db.connection());
    // The item and its queued push are written in one transaction. Failing the push must take back
    // the item and also what its insert added to the totals.
    failOn("INSERT", "pending_ops");
    EXPECT_THROW(db.upsert(item("b", "bravo"), false, /*queuePush=*/true), tesra::sql::SqlError);
    EXPECT_EQ(ItemTally::read(db.connection()), before);
}

TEST_F(ItemTallyTest, AStoreWrittenBeforeTheTallyExistedIsCountedWhenOpened) {
    db.upsert(item("a", "alpha"));
    db.upsert(item("b", "bravo", true));
    db.holdOldest(1);
    // Removing the triggers and the table leaves a store without a tally. The item written next
    // goes uncounted, so correct totals can come only from counting the rows in createSchema.
    db.connection().exec("DROP TRIGGER item_tally_insert; DROP TRIGGER item_tally_delete; "
                         "DROP TRIGGER item_tally_update; DROP TABLE item_tally;");
    db.upsert(item("c", "charlie"));
    createSchema(db.connection());
    EXPECT_EQ(ItemTally::read(db.connection()), scanned());
    // Of two equally old items the earlier insert, "a", was held, which leaves "b" and "c".
    EXPECT_EQ(ItemTally::read(db.connection()).unheld, 2);

    TesraDb empty = TesraDb::memory();
    EXPECT_TRUE(empty.isEmpty());
    // A store without rows must still be readable and give zero totals.
    EXPECT_EQ(ItemTally::read(empty.connection()), ItemTotals{});
}

} // namespace
