/*
 * Writes marker rows under savepoints and then lists which of them survived, once with no
 * transaction open and once inside one. Leaving a scope without release is what undoes writes, so
 * the braces and the throw are part of each check.
 */
#include "data/store/savepoint.h"

#include "data/sqlite/transaction.h"
#include "data/store/store_fixture.h"

#include <gtest/gtest.h>

using namespace tesra::store;
using namespace tesra::store::test;

namespace {

class SavepointScope : public StoreTest {
protected:
    // The key is pasted into the SQL text, so it must not contain a single quote.
    void note(const QString& key) {
        db.connection().exec(QStringLiteral("INSERT INTO copy_context (uid, captured_at) VALUES ('%1', 1)").arg(key));
    }
    QStringList notes() { return column("SELECT uid FROM copy_context ORDER BY uid"); }
};

TEST_F(SavepointScope, OnItsOwnItIsATransaction) {
    {
        Savepoint kept(db.connection());
        note("kept");
        kept.release();
    }
    EXPECT_FALSE(db.connection().inTransaction());
    try {
        Savepoint dropped(db.connection());
        note("dropped");
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(db.connection().inTransaction());
    EXPECT_EQ(notes(), QStringList{"kept"});
}

TEST_F(SavepointScope, InsideATransactionItUndoesOnlyItsOwnWrites) {
    tesra::sql::Transaction outer(db.connection());
    note("before");
    {
        // Never released, so the closing brace undoes "inner" while "before" and the outer
        // transaction live on.
        Savepoint inner(db.connection());
        note("inner");
    }
    EXPECT_TRUE(db.connection().inTransaction());
    note("after");
    outer.commit();
    EXPECT_EQ(notes(), (QStringList{"after", "before"}));
}

} // namespace
