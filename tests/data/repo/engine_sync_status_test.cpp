#include "data/repo/parts/engine_sync_status.h"

#include "data/sync/engine/engine_fixture.h"

using namespace tesra;
using namespace tesra::repo;
using models::Tesra;

namespace {

class EngineSyncStatusTest : public test::EngineFixture {
protected:
    void SetUp() override { bind(); }

    // Pushes an item the server turns away as too large.
    Tesra rejected(const QString& uid) {
        const Tesra item = test::textItem(uid, now(), uid);
        queuePush(item);
        server.addFault(QStringLiteral("PUT /tesra/") + uid, fake::Fault{.status = 413});
        return item;
    }

    EngineSyncStatus layer{engine};
    SyncStatusSource& repo = layer;
};

// Retrying one item must leave the others blocked, and each item answers its own state.
TEST_F(EngineSyncStatusTest, BlockedItemsAreReportedAndRetriedOneByOneOrAllTogether) {
    const Tesra a = rejected(QStringLiteral("a"));
    const Tesra b = rejected(QStringLiteral("b"));
    test::await(engine.flushPending());

    EXPECT_EQ(repo.sync(), (sync::SyncState{sync::SyncKind::quotaFull, 2}));
    EXPECT_TRUE(repo.syncEnabled());
    EXPECT_EQ(repo.blockedItems().size(), 2);
    ASSERT_TRUE(repo.syncRejection(b));
    EXPECT_EQ(repo.syncRejection(b)->status, 413);

    repo.retrySync(a);
    EXPECT_EQ(repo.tesraSync(a), sync::TesraSync::syncing);
    EXPECT_EQ(repo.tesraSync(b), sync::TesraSync::blocked) << "only the item asked for is retried";
    waitIdle();
    EXPECT_EQ(repo.tesraSync(a), sync::TesraSync::synced);

    repo.retryAllBlocked();
    EXPECT_EQ(repo.tesraSync(b), sync::TesraSync::syncing);
}

} // namespace
