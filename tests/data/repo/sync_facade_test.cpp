/*
 * Runs the sync calls of a repository layer against the fixture's engine and its scripted server.
 * Two items are pushed and turned away, then one is retried alone and the other through the call
 * for all blocked items. The test reads the state through the TesraRepo interface after each step.
 */
#include "data/repo/facade/sync_facade.h"

#include "data/prefs/preference_settings.h"
#include "data/prefs/preferences.h"
#include "platform/fake/fake_host.h"

#include "data/sync/engine/engine_fixture.h"
#include "support/no_items.h"

using namespace tesra;
using namespace tesra::repo;

namespace {

// Only the layers down to the sync status: the engine is the test's, the preferences are never read.
class SyncOnlyRepo final : public test::NoItems<SyncFacade> {
public:
    SyncOnlyRepo(sync::SyncEngine& engine, const QString& prefsFile)
        : m_engine(engine), m_settings(m_prefs, prefsFile, m_host, {}) {}
    [[nodiscard]] sync::SyncEngine& syncEngine() const override { return m_engine; }
    [[nodiscard]] const Preferences& prefs() const override { return m_prefs; }
    [[nodiscard]] PreferenceSettings& settings() override { return m_settings; }
    QCoro::Task<void> setQuery(QString, models::Scope, std::optional<qint64>, std::optional<qint64>,
                               models::SortMode) override {
        // Makes the body a coroutine, so the caller gets a task that finishes without doing
        // anything.
        co_return;
    }

private:
    sync::SyncEngine& m_engine;
    platform::FakeHost m_host;
    Preferences m_prefs;
    // Declared after the preferences and the host because its constructor takes both, and members
    // are built in declaration order.
    PreferenceSettings m_settings;
};

class SyncFacadeTest : public test::EngineFixture {
protected:
    void SetUp() override { bind(); }

    // Pushes an item the server turns away as too large.
    Tesra rejected(const QString& uid) {
        const Tesra item = test::textItem(uid, now(), uid);
        queuePush(item);
        // The fault is tied to the PUT of this one uid, so each item is refused by its own answer.
        server.addFault(QStringLiteral("PUT /tesra/") + uid, fake::Fault{.status = 413});
        return item;
    }

    SyncOnlyRepo layer{engine, dir.file(QStringLiteral("prefs.json"))};
    TesraRepo& repo = layer;
};

// Retrying one item must leave the others blocked, and each item answers its own state.
TEST_F(SyncFacadeTest, BlockedItemsAreReportedAndRetriedOneByOneOrAllTogether) {
    const Tesra a = rejected(QStringLiteral("a"));
    const Tesra b = rejected(QStringLiteral("b"));
    test::await(engine.flushPending());

    EXPECT_EQ(repo.sync(), (SyncState{SyncKind::quotaFull, 2}));
    EXPECT_TRUE(repo.syncEnabled());
    EXPECT_EQ(repo.blockedItems().size(), 2);
    // Stops the test when there is no rejection, as the next line dereferences it.
    ASSERT_TRUE(repo.syncRejection(b));
    EXPECT_EQ(repo.syncRejection(b)->status, 413);

    repo.retrySync(a);
    // Read before waitIdle gives the upload time to finish; after it the state has moved on to
    // synced.
    EXPECT_EQ(repo.tesraSync(a), TesraSync::syncing);
    EXPECT_EQ(repo.tesraSync(b), TesraSync::blocked) << "only the item asked for is retried";
    waitIdle();
    EXPECT_EQ(repo.tesraSync(a), TesraSync::synced);

    repo.retryAllBlocked();
    EXPECT_EQ(repo.tesraSync(b), TesraSync::syncing);
}

} // namespace
