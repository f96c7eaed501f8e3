/*
 * Checks how limits on item count and age, and the clearing of history, thin out the stored items.
 * The limit tests fill the store with rows whose stamps set their age order, then change a setting
 * or capture a text, as both run retention, and look at the rows, counts and blob files left. Kept
 * items, stored with true as the third argument, fall outside the limits.
 */
#include "data/repo/capture/capture_pipeline.h"
#include "repo_fixture.h"

#include <QDir>
#include <QSignalSpy>

using namespace tesra;
using namespace tesra::repo;
using tesra::test::await;

namespace {

constexpr qint64 kDay = 86'400;

class RetentionTest : public test::RepoFixture {
protected:
    QStringList uids() {
        QStringList out;
        for (const models::Tesra& t : db().allRows())
            out.append(t.uid);
        out.sort();
        return out;
    }
};

} // namespace

TEST_F(RetentionTest, CountLimitDeletesTheOldestHistoryItemsOnly) {
    for (int i = 0; i < 150; ++i)
        stored(QStringLiteral("h%1").arg(i, 3, 10, QChar(u'0')), 1'000 + i);
    for (int i = 0; i < 20; ++i)
        stored(QStringLiteral("k%1").arg(i), 500 + i, true);
    stored(QStringLiteral("held"), 10);
    // Stamp 10 is the lowest in the store, so the row held here is that one and not a kept or
    // history item.
    db().holdOldest(1);

    repo->settings().setRetainCount(100);
    EXPECT_EQ(repo->historyCount(), 100);
    const QStringList left = uids();
    // Of h000 to h149 the limit of 100 drops the 50 oldest, so h049 is the last to go. k0 is older
    // still, but being kept it neither goes nor uses up a place.
    EXPECT_FALSE(left.contains(QStringLiteral("h049")));
    EXPECT_TRUE(left.contains(QStringLiteral("h050")));
    EXPECT_TRUE(left.contains(QStringLiteral("k0")));
    EXPECT_EQ(db().countHeld(), 1);
    EXPECT_EQ(db().pendingCount(), 0); // retention queues no remote deletes
}

TEST_F(RetentionTest, AgeLimitBoundary) {
    stored(QStringLiteral("old"), now() - 30 * kDay - 1);
    stored(QStringLiteral("edge"), now() - 30 * kDay);
    stored(QStringLiteral("young"), now() - 29 * kDay);
    stored(QStringLiteral("kept"), now() - 400 * kDay, true);
    repo->settings().setRetainDays(30);
    // One second past 30 days is deleted, exactly 30 days stays.
    EXPECT_EQ(uids(), (QStringList{"edge", "kept", "young"}));
}

TEST_F(RetentionTest, LimitsOfZeroOrBelowMeanNoLimit) {
    for (int i = 0; i < 5; ++i)
        stored(QStringLiteral("h%1").arg(i), now() - 1'000 * kDay + i);
    for (qint64 limit : {0LL, -3LL}) {
        SCOPED_TRACE(limit);
        repo->settings().setRetainCount(limit);
        repo->settings().setRetainDays(limit);
        // The text differs per pass, so each capture adds a row: 5 old ones and 2 new make 7.
        EXPECT_TRUE(repo->capture().captureText(QStringLiteral("new %1").arg(limit)));
    }
    EXPECT_EQ(repo->historyCount(), 7);
}

TEST_F(RetentionTest, NothingAgesOutWhileAVaultIsBound) {
    for (int i = 0; i < 5; ++i)
        stored(QStringLiteral("h%1").arg(i), 1'000 + i);
    fake::FakeAccountServer server;
    bindSync(server);
    repo->settings().setRetainCount(2);
    EXPECT_TRUE(repo->capture().captureText(QStringLiteral("one more")));
    EXPECT_EQ(repo->historyCount(), 6);

    // While bound, the limit of 2 leaves all 5 + 1 rows. The first capture after disconnecting
    // makes 7 and cuts them to 2.
    repo->syncEngine().disconnect();
    EXPECT_TRUE(repo->capture().captureText(QStringLiteral("and another")));
    EXPECT_EQ(repo->historyCount(), 2);
}

TEST_F(RetentionTest, BlobFilesGoOnlyWhenNoRemainingItemUsesThem) {
    writeBlob(QStringLiteral("shared"), "s");
    writeBlob(QStringLiteral("shared.att"), "a");
    writeBlob(QStringLiteral("alone"), "a");
    stored(QStringLiteral("old1"), 100, false, QStringLiteral("shared"));
    stored(QStringLiteral("old2"), 101, false, QStringLiteral("alone"));
    stored(QStringLiteral("keeper"), 102, true, QStringLiteral("shared"));
    stored(QStringLiteral("new"), 200);
    repo->settings().setRetainCount(1);
    // old1 goes, but keeper still names shared, so that blob and its .att companion stay.
    EXPECT_EQ(uids(), (QStringList{"keeper", "new"}));
    EXPECT_EQ(QDir(repo->blobs().path()).entryList(QDir::Files, QDir::Name), (QStringList{"shared", "shared.att"}));
}

TEST_F(RetentionTest, ClearHistoryDeletesHistoryAndForgetsTheLastCapture) {
    QSignalSpy changed(repo.get(), &TesraRepo::changed);
    EXPECT_EQ(await(repo->clearHistory()), 0);
    EXPECT_EQ(changed.count(), 0);

    writeBlob(QStringLiteral("orphan"), "o");
    writeBlob(QStringLiteral("shared"), "s");
    stored(QStringLiteral("h1"), 100, false, QStringLiteral("orphan"));
    stored(QStringLiteral("h2"), 101, false, QStringLiteral("shared"));
    stored(QStringLiteral("k1"), 102, true, QStringLiteral("shared"));
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("last words")));

    // The captured text is counted with h1 and h2. Clearing must also drop the memory of it, or
    // the same text captured next would pass for a repeat.
    EXPECT_EQ(await(repo->clearHistory()), 3);
    EXPECT_EQ(uids(), QStringList{"k1"});
    EXPECT_EQ(QDir(repo->blobs().path()).entryList(QDir::Files), QStringList{"shared"});
    EXPECT_TRUE(repo->capture().captureText(QStringLiteral("last words"))); // stored anew
}
