#include "data/repo/demo/demo_seed.h"

#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"

#include "data/repo/capture/capture_pipeline.h"
#include "support/coro.h"
#include "support/desk_repo_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::repo;

namespace {

class DemoSeedTest : public testing::Test {
protected:
    test::TempDir dir;
    platform::FakeHost host;
    ManualTime time;
    std::unique_ptr<LocalDeskRepo> repo = test::DeskRepoBuilder(dir.path(), host, time).build();
    void SetUp() override { test::await(repo->load()); }
};

} // namespace

TEST_F(DemoSeedTest, SeedsFiveSamplesOnAnEmptyStoreAndPurgesThem) {
    repo->demo().seedIfEmpty();
    ASSERT_EQ(repo->demo().uids().size(), 5);
    EXPECT_TRUE(repo->demo().active());
    EXPECT_FALSE(repo->isEmpty());
    // The key id sample shows secret detection at work.
    const auto keyItem = repo->byUid(repo->demo().uids()[1]);
    ASSERT_TRUE(keyItem.has_value());
    EXPECT_TRUE(keyItem->tags.contains(QStringLiteral("secret")));

    repo->demo().purge();
    EXPECT_TRUE(repo->demo().uids().isEmpty());
    EXPECT_FALSE(repo->demo().active());
    EXPECT_TRUE(repo->isEmpty());
}

TEST_F(DemoSeedTest, DoesNothingWhenTheStoreHoldsAnUnheldItem) {
    repo->capture().captureText(QStringLiteral("my own note"));
    repo->demo().seedIfEmpty();
    EXPECT_TRUE(repo->demo().uids().isEmpty());
    EXPECT_FALSE(repo->demo().active());
}

TEST_F(DemoSeedTest, HeldItemsAloneDoNotCountAsContent) {
    repo->capture().captureText(QStringLiteral("from the previous account"));
    repo->db()->holdAll(QStringLiteral("previous-account"));
    repo->demo().seedIfEmpty();
    EXPECT_EQ(repo->demo().uids().size(), 5);
}
