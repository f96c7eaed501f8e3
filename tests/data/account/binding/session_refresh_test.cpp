#include "crypto/keychain/secure_key_store.h"
#include "data/account/binding/account_binding.h"

#include "data/account/account_repo_fixture.h"
#include "data/repo/capture/capture_pipeline.h"

using namespace tesra;
using test::await;
using test::kPassphrase;

namespace {

const QString kEmail = QStringLiteral("ann@example.com");
const QString kPassword = QStringLiteral("pw-123456");

class SessionRefreshTest : public test::AccountRepoFixture {
protected:
    QString scope;

    void SetUp() override {
        AccountRepoFixture::SetUp();
        const QString userId = addUser(kEmail, kPassword);
        scope = crypto::SecureKeyStore::scopeFor(server.baseUrl(), QStringLiteral("supabase:") + userId);
        server.withAuth([](fake::FakeAuth& auth) { auth.setExpiresIn(130); });
    }
    [[nodiscard]] int refreshes() const { return countOf(QStringLiteral("POST /auth/v1/token")); }
    // Moves time and runs one sync cycle, as the poll timer would.
    void cycleAfter(qint64 ms) {
        time.advance(ms);
        await(engine().cycle());
    }
};

TEST_F(SessionRefreshTest, TheTokenIsRefreshedTwoMinutesBeforeItExpiresAndARevokedOneSignsOut) {
    connectHosted(kEmail, kPassword);
    const QString firstAccess = *engine().accessToken();
    const QString firstRefresh = *await(keys.getRefreshToken(scope));
    const int signIns = refreshes();

    cycleAfter(9'000); // 121 s left
    EXPECT_EQ(refreshes(), signIns);
    cycleAfter(2'000); // 119 s left
    EXPECT_EQ(refreshes(), signIns + 1);
    EXPECT_NE(*engine().accessToken(), firstAccess);
    const QString rotated = *await(keys.getRefreshToken(scope));
    EXPECT_NE(rotated, firstRefresh) << "the rotated refresh token is kept in the keychain";
    EXPECT_TRUE(server.withAuth([&](fake::FakeAuth& auth) { return auth.refreshTokenValid(rotated); }));

    // The sign-in is revoked elsewhere: the next refresh is refused and this device signs out.
    server.withAuth([&](fake::FakeAuth& auth) { auth.revokeRefreshToken(rotated); });
    cycleAfter(11'000);
    EXPECT_TRUE(engine().signedOut());
    EXPECT_EQ(logText().count(QStringLiteral("token refresh refused: session revoked, sign-in required")), 1);

    // Nothing is sent any more, whatever is queued and however long it waits.
    repo->capture().captureText(QStringLiteral("written while signed out"));
    const QString uid = *db().uidByContent(QStringLiteral("written while signed out"));
    const int requests = server.requestCount();
    for (int step = 0; step < 30; ++step) {
        time.advance(10'000);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(test::waitUntil([&] { return engine().idle(); }));
    EXPECT_EQ(server.requestCount(), requests);
    EXPECT_EQ(logText().count(QStringLiteral("token refresh refused")), 1);

    // Signing in to the same account again clears the state and sends the queue.
    connectHosted(kEmail, kPassword);
    EXPECT_FALSE(engine().signedOut());
    ASSERT_TRUE(test::waitUntil([&] { return db().pendingCount() == 0 && engine().idle(); }));
    EXPECT_TRUE(server.account().item(uid));
    // The first sync after the sign-in queues every item again once its pull ends: a pass the socket's connection
    // started during that pull may have sent this one already.
    EXPECT_LE(server.requestsMatching(QStringLiteral("PUT /tesra/") + uid).size(), 2);
    expectLogHoldsNone({kPassword, QString::fromLatin1(kPassphrase), firstAccess, firstRefresh, rotated,
                        *engine().accessToken(), *await(keys.getRefreshToken(scope))});
}

} // namespace
