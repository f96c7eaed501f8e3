#include "data/sqlite/statement_cache.h"

#include "data/sqlite/database.h"

#include <gtest/gtest.h>

using namespace tesra::sql;

TEST(StatementCache, ReusesStatementsAndLeavesNoneActive) {
    Database db = Database::memory();
    db.exec(QStringLiteral("CREATE TABLE t(x INTEGER); INSERT INTO t VALUES (1), (2), (3)"));
    StatementCache cache;
    constexpr const char* kSelect = "SELECT x FROM t ORDER BY x";
    const Statement* first = nullptr;
    {
        auto outer = cache.get(db, kSelect);
        first = &*outer;
        ASSERT_TRUE(outer->step());
        EXPECT_EQ(outer->int64(0), 1);
        // The same SQL while the first lease is mid-row: a statement of its own, starting from the top.
        auto inner = cache.get(db, kSelect);
        EXPECT_NE(&*inner, first);
        ASSERT_TRUE(inner->step());
        EXPECT_EQ(inner->int64(0), 1);
        ASSERT_TRUE(outer->step());
        EXPECT_EQ(outer->int64(0), 2);
    }
    {
        auto again = cache.get(db, kSelect);
        EXPECT_EQ(&*again, first);
        ASSERT_TRUE(again->step()); // reset when the last lease ended: from the first row again
        EXPECT_EQ(again->int64(0), 1);
    }
    // A statement left mid-iteration would block this; the lease reset it.
    db.exec(QStringLiteral("DROP TABLE t"));
    EXPECT_THROW((void)cache.get(db, "SELECT nothing FROM nowhere"), SqlError);
}
