#include "data/repo/repo_hosts.h"

#include "data/repo/capture/capture_pipeline.h"
#include "repo_fixture.h"

#include <QSignalSpy>

using namespace tesra;
using namespace tesra::repo;
using tesra::test::await;

namespace {

// The answers the sync engine and the binding get, asked directly of an adapter over a loaded repository.
class RepoHostsTest : public test::RepoFixture {
protected:
    void SetUp() override {
        RepoFixture::SetUp();
        hosts = std::make_unique<RepoHosts>(*repo);
    }
    std::unique_ptr<RepoHosts> hosts;

    [[nodiscard]] bool shown(const QString& uid) const {
        const QList<models::Tesra> items = repo->visible();
        return std::any_of(items.begin(), items.end(), [&](const models::Tesra& item) { return item.uid == uid; });
    }
};

} // namespace

// An item the engine or the binding wrote into the store shows once they say items changed; every change
// tells the screens.
TEST_F(RepoHostsTest, ItemChangesRefillTheWindowAndEveryChangeTellsTheScreens) {
    struct Case {
        const char* name;
        std::function<void(RepoHosts&, bool)> tell;
    };
    const QList<Case> cases{
        {"sync", [](RepoHosts& h, bool items) { h.syncChanged(items); }},
        {"binding", [](RepoHosts& h, bool items) { h.bindingChanged(items); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uid = QStringLiteral("pulled-%1").arg(++n);
        stored(uid, now());
        QSignalSpy changed(repo.get(), &TesraRepo::changed);
        c.tell(*hosts, false);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_FALSE(shown(uid));
        c.tell(*hosts, true);
        EXPECT_GE(changed.count(), 2);
        QTRY_VERIFY(shown(uid));
    }
}

TEST_F(RepoHostsTest, AccountStateAndTheAiRecordMarkAreSaved) {
    EXPECT_FALSE(hosts->aiRecordsConverged());
    hosts->markAiRecordsConverged();
    hosts->saveAccountState(QStringLiteral("acct-7"), true);
    EXPECT_TRUE(hosts->aiRecordsConverged());
    EXPECT_EQ(hosts->syncedAccount(), QStringLiteral("acct-7"));
    EXPECT_TRUE(hosts->mergeOfferDismissed());
    const QByteArray file = readFile(dir.file(QStringLiteral("prefs.json")));
    for (const char* key :
         {R"("ai_records_converged":true)", R"("synced_account":"acct-7")", R"("merge_offer_dismissed":true)"})
        EXPECT_TRUE(file.contains(key)) << key;
}

TEST_F(RepoHostsTest, IdentityIsTheRepositorysOnceTheDeviceIdWasRead) {
    EXPECT_EQ(hosts->syncDeviceId(), std::nullopt);
    await(hosts->ensureBindingDeviceId());
    EXPECT_EQ(hosts->syncDeviceId(), QStringLiteral("dev-1"));
    EXPECT_EQ(hosts->bindingDeviceId(), QStringLiteral("dev-1"));
    EXPECT_EQ(hosts->deviceId(), QStringLiteral("dev-1"));
    EXPECT_EQ(hosts->syncAppVersion(), QStringLiteral("1.2.3"));
    EXPECT_EQ(hosts->bindingDeviceLabel(), QStringLiteral("workstation"));
    EXPECT_EQ(hosts->syncStore(), repo->db());
    EXPECT_FALSE(hosts->vaultKeyHeld());
}

// After an account switch, what was copied last is stored anew when copied again.
TEST_F(RepoHostsTest, ForgettingTheCaptureMemoryStoresTheLastCopyAgain) {
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("copied twice")));
    EXPECT_FALSE(repo->capture().captureText(QStringLiteral("copied twice")));
    db().deleteItem(*db().uidByContent(QStringLiteral("copied twice")));
    hosts->forgetCaptureMemory();
    EXPECT_TRUE(repo->capture().captureText(QStringLiteral("copied twice")));
}
