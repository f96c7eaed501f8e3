/*
 * Follows a refresh token from sign-in, through a rotation by the refresher, into the keychain
 * slot of a scope. It then turns rotation off on the fake service and ends by presenting the token
 * retired at the start.
 */
#include "data/account/auth/auth_session_refresher.h"

#include "crypto/keychain/secure_key_store.h"
#include "fakes/keychain/in_memory_key_store.h"

#include "data/account/account_fixture.h"

using namespace tesra;
using account::AuthSessionRefresher;
using account::SupabaseAuth;
using test::await;

namespace {

class AuthSessionRefresherTest : public test::AccountFixture {
protected:
    SupabaseAuth auth{api, time, authService()};
    crypto::InMemoryKeyStore keys;
    AuthSessionRefresher refresher{auth, keys};
};

TEST_F(AuthSessionRefresherTest, HandsTheEngineTheNewSessionAndKeepsARotatedTokenInTheScopesSlot) {
    fakeAuth().addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw-123456"));
    const auto session = await(auth.signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw-123456")));
    // Moves the clock 1,000 seconds, so the expiry below matches only if it is counted from the
    // refresh and not from the sign-in.
    time.advance(1'000'000);

    const sync::RefreshedSession refreshed = await(refresher.refresh(session.refreshToken));
    EXPECT_NE(refreshed.accessToken, session.accessToken);
    EXPECT_TRUE(fakeAuth().refreshTokenValid(refreshed.refreshToken));
    EXPECT_EQ(refreshed.expiresAt, now() + 3'600);

    await(refresher.storeRefreshToken(QStringLiteral("scope-1"), refreshed.refreshToken));
    EXPECT_EQ(await(keys.getRefreshToken(QStringLiteral("scope-1"))), refreshed.refreshToken);

    // A service that keeps the token answers it unchanged; the engine then keeps the one it holds.
    fakeAuth().setRotateRefreshTokens(false);
    EXPECT_EQ(await(refresher.refresh(refreshed.refreshToken)).refreshToken, refreshed.refreshToken);
    // Turning rotation off does not revive the token that the first refresh retired; its refusal
    // arrives as SessionRevoked.
    EXPECT_THROW(await(refresher.refresh(session.refreshToken)), sync::SessionRevoked);
}

} // namespace
