/*
 * Checks how recorded uses and picks become factors that raise an item's rank. Each test writes at
 * a chosen time through the record functions, then reads factors at a time it passes in, so decay
 * is exact and needs no waiting. The expected values follow one shape, 1 + weight * s / (s + k),
 * where s is the decayed sum of picks: it grows with each pick but stays below 1 + weight. Items
 * with nothing remembered are left out of the result instead of getting 1.
 */
#include "data/search/personal_factors.h"

#include "data/sqlite/statement.h"
#include "search_fixture.h"

#include <cmath>

namespace tesra::search::test {
namespace {

constexpr qint64 kHalfLife = 2'592'000;

class PersonalFactorsTest : public SearchTest {
protected:
    // The same tag is spelled "Work" among u1's tags and "work" among u2's user tags, so the
    // context test covers both lists and case folding; u3 has no tags.
    void SetUp() override {
        add(item("u1", "first").copyWith({.tags = QStringList{"Work", "x"}}));
        add(item("u2", "second").copyWith({.userTags = QStringList{"work"}}));
        add(item("u3", "third"));
    }
    // No row gives -1, which no expected value equals, so a missing row fails the check instead of
    // passing for zero.
    qint64 count(const char* sql) {
        sql::Statement st = db.connection().prepare(QString::fromUtf8(sql));
        return st.step() ? st.int64(0) : -1;
    }
    double real(const QString& sql) {
        sql::Statement st = db.connection().prepare(sql);
        return st.step() ? st.real(0) : -1.0;
    }
    const QStringList all{"u1", "u2", "u3"};
};

TEST(Decay, HalvesEveryThirtyDays) {
    EXPECT_DOUBLE_EQ(decayed(4.0, kNow, kNow), 4.0);
    EXPECT_NEAR(decayed(4.0, kNow - kHalfLife, kNow), 2.0, 1e-12);
    EXPECT_NEAR(decayed(4.0, kNow - 2 * kHalfLife, kNow), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(decayed(4.0, kNow + 500, kNow), 4.0); // clock moved back
    EXPECT_DOUBLE_EQ(decayed(0.0, kNow, kNow), 0.0);
    // A negative count is raised to 0, not halved to -1.5.
    EXPECT_DOUBLE_EQ(decayed(-3.0, kNow - kHalfLife, kNow), 0.0);
}

TEST_F(PersonalFactorsTest, UseFactorDecays) {
    for (int i = 0; i < 5; ++i)
        db.recordUse(QStringLiteral("u1"), kNow);
    // Five uses give 1 + 0.25 * 5 / (5 + 5). One half-life later the five count as 2.5, while the
    // 5 added below the line stays.
    EXPECT_DOUBLE_EQ(useFactors(db, all, kNow).value(QStringLiteral("u1")), 1.125);
    EXPECT_NEAR(useFactors(db, all, kNow + kHalfLife).value(QStringLiteral("u1")), 1 + 0.25 * 2.5 / 7.5, 1e-12);
    EXPECT_EQ(useFactors(db, all, kNow).size(), 1);
    EXPECT_TRUE(useFactors(db, {}, kNow).isEmpty());
}

TEST_F(PersonalFactorsTest, QueryPicksSumOverMemoryWords) {
    recordQueryPick(db, QStringLiteral("Invoice ACME tag:work"), QStringLiteral("u1"), kNow);
    recordQueryPick(db, QStringLiteral("invoice"), QStringLiteral("u1"), kNow);
    EXPECT_DOUBLE_EQ(real(QStringLiteral("SELECT count FROM query_memory WHERE term = 'invoice'")), 2.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM query_memory"), 2); // invoice, acme
    // s = 2 (invoice) + 1 (acme) = 3 gives 1 + 0.25 * 3 / 6.
    const auto factors = queryPickFactors(db, QStringLiteral("acme invoice"), all, kNow);
    EXPECT_EQ(factors.keys(), QStringList{"u1"});
    EXPECT_DOUBLE_EQ(factors.value(QStringLiteral("u1")), 1.125);
    // Filters and one-character words are never remembered and never looked up.
    recordQueryPick(db, QStringLiteral("tag:work kind:photo x"), QStringLiteral("u2"), kNow);
    EXPECT_EQ(count("SELECT COUNT(*) FROM query_memory"), 2);
    EXPECT_TRUE(queryPickFactors(db, QStringLiteral("tag:work x"), all, kNow).isEmpty());
}

TEST_F(PersonalFactorsTest, ContextPicksOfItemsAndTags) {
    const QString app = QStringLiteral("com.example.mail");
    // "Work" and "work" fold into one key that counts twice. The last of the five tags, "z", is
    // not stored.
    recordContextPick(db, app, QStringLiteral("u3"), {"Work", "work", "x", "y", "z"}, kNow);
    EXPECT_DOUBLE_EQ(real(QStringLiteral("SELECT count FROM context_memory WHERE kind = 'tag' AND key = 'work'")), 2.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM context_memory WHERE key = 'z'"), 0);
    const auto factors = contextFactors(db, app, all, kNow);
    // u1 carries "Work" (2) and "x" (1); u2 carries "work" (2); u3 was picked itself.
    EXPECT_DOUBLE_EQ(factors.value(QStringLiteral("u1")), 1 + 0.08 * 3.0 / 8.0);
    EXPECT_DOUBLE_EQ(factors.value(QStringLiteral("u2")), 1 + 0.08 * 2.0 / 7.0);
    EXPECT_DOUBLE_EQ(factors.value(QStringLiteral("u3")), 1 + 0.15 * 1.0 / 4.0);
    EXPECT_TRUE(contextFactors(db, QStringLiteral("other.app"), all, kNow).isEmpty());
}

TEST_F(PersonalFactorsTest, FactorsMultiplyUpToTheCap) {
    const QString app = QStringLiteral("app");
    // Uncapped, u1 would reach about 1.244 (uses) * 1.246 (query) * 1.148 (application) = 1.78,
    // well beyond the cap of 1.5.
    for (int i = 0; i < 200; ++i) {
        db.recordUse(QStringLiteral("u1"), kNow);
        recordQueryPick(db, QStringLiteral("first"), QStringLiteral("u1"), kNow);
        recordContextPick(db, app, QStringLiteral("u1"), {}, kNow);
    }
    recordQueryPick(db, QStringLiteral("first"), QStringLiteral("u2"), kNow);
    const auto factors = rankFactors(db, all, kNow, QStringLiteral("first"), app);
    EXPECT_DOUBLE_EQ(factors.value(QStringLiteral("u1")), 1.5);
    EXPECT_DOUBLE_EQ(factors.value(QStringLiteral("u2")), 1 + 0.25 * 1.0 / 4.0);
    EXPECT_FALSE(factors.contains(QStringLiteral("u3")));
    // Without an app the application memory is not consulted.
    const auto withoutApp = rankFactors(db, all, kNow, QStringLiteral("zzz"));
    // Only the uses are left, about 1.244; the application's factor would lift it to about 1.43.
    EXPECT_LT(withoutApp.value(QStringLiteral("u1")), 1.25 + 1e-9);
    EXPECT_TRUE(rankFactors(db, {}, kNow, QStringLiteral("first"), app).isEmpty());
}

TEST_F(PersonalFactorsTest, StaleRowsArePrunedAtTheNextPick) {
    // 240 days, or eight half-lives: a pick that old weighs 1/256. A row of exactly this age
    // stays; one a second older goes.
    constexpr qint64 kPrune = 20'736'000;
    recordQueryPick(db, QStringLiteral("old"), QStringLiteral("u1"), kNow - kPrune - 1);
    recordQueryPick(db, QStringLiteral("edge"), QStringLiteral("u1"), kNow - kPrune);
    recordContextPick(db, QStringLiteral("app"), QStringLiteral("u1"), {"t"}, kNow - kPrune - 1);
    recordQueryPick(db, QStringLiteral("new"), QStringLiteral("u2"), kNow);
    EXPECT_EQ(count("SELECT COUNT(*) FROM query_memory WHERE term = 'old'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM query_memory WHERE term = 'edge'"), 1);
    // The two rows are the item u1 and its tag "t".
    EXPECT_EQ(count("SELECT COUNT(*) FROM context_memory"), 2); // only a pick of the same kind prunes
    recordContextPick(db, QStringLiteral("app"), QStringLiteral("u2"), {}, kNow);
    EXPECT_EQ(count("SELECT COUNT(*) FROM context_memory"), 1);
}

TEST_F(PersonalFactorsTest, AFailedPickWritesNothing) {
    recordQueryPick(db, QStringLiteral("alpha"), QStringLiteral("u1"), kNow);
    exec("CREATE TRIGGER fail_beta BEFORE INSERT ON query_memory WHEN NEW.term = 'beta' "
         "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_THROW(recordQueryPick(db, QStringLiteral("alpha beta"), QStringLiteral("u1"), kNow + 10), sql::SqlError);
    // ABORT undoes only the failing insert and leaves the transaction open, so the count stays at
    // 1 only if the whole pick is rolled back.
    EXPECT_DOUBLE_EQ(real(QStringLiteral("SELECT count FROM query_memory WHERE term = 'alpha'")), 1.0);
    EXPECT_FALSE(db.connection().inTransaction());

    exec("CREATE TRIGGER fail_tag BEFORE INSERT ON context_memory WHEN NEW.kind = 'tag' "
         "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_THROW(recordContextPick(db, QStringLiteral("app"), QStringLiteral("u1"), {"t"}, kNow), sql::SqlError);
    // The trigger stops tags alone, so an item row left here would mean half a pick was kept.
    EXPECT_EQ(count("SELECT COUNT(*) FROM context_memory"), 0);
    EXPECT_FALSE(db.connection().inTransaction());
}

} // namespace
} // namespace tesra::search::test
