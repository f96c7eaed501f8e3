/*
 * Drives the auth client against a fake auth service and checks both sides of each exchange: the
 * request as the server recorded it, and the session or failure the caller gets. Failures come
 * either from the service's own rules or from faults queued on a route just before the call. A
 * refused refresh has to surface as SessionRevoked, while other refusals carry the service's
 * sentence or a fallback that depends on the operation. Time is moved by hand, so expiries and the
 * request timeout are exact.
 */
#include "data/account/auth/supabase_auth.h"

#include "data/account/account_error.h"
#include "data/sync/api/transport_error.h"
#include "data/sync/engine/sync_binding.h"

#include "data/account/account_fixture.h"

using namespace tesra;
using namespace std::chrono_literals;
using account::AccountError;
using account::EmailConfirmationPending;
using account::SupabaseAuth;
using account::SupabaseProvider;
using account::SupabaseSession;
using fake::Fault;
using fake::FaultKind;
using test::await;
using test::failureOf;
using test::Pending;

namespace {

class SupabaseAuthTest : public test::AccountFixture {
protected:
    SupabaseAuth auth{api, time, authService()};

    // Sign-ins with this address and password succeed unless a fault is queued or a test changes
    // the key, so a failure in a test has one known cause.
    void SetUp() override { fakeAuth().addUser(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")); }

    // Queues one answer for the route, given as method and path. A fault is used up by a single
    // request, so a test that sends two requests has to queue it twice. The body is sent with any
    // status, including 200, which lets a test give a successful status with a useless answer.
    void failNext(const QString& route, int status, QByteArray body) {
        server.addFault(route, Fault{.kind = FaultKind::status, .status = status, .body = std::move(body)});
    }
    // Looks at the newest request on the route, so read it before sending another one there. At
    // least one matching request must have been made, as last() needs a non-empty list.
    [[nodiscard]] json::Object lastBody(const QString& route) const {
        return json::parse(server.requestsMatching(route).last().body).toObject();
    }
};

TEST(SupabaseAuthSentenceTest, TheFirstPresentFieldDecidesTheSentence) {
    struct Case {
        const char* body;
        const char* sentence;
    };
    // The rows pin parts of the order: msg and error_description are both read before error, and
    // error before message. A null counts as absent, so the third row moves on from msg to error,
    // whereas an empty msg is present and ends the search.
    const Case cases[] = {
        {R"({"msg":"Email rate limit exceeded","error":"x"})", "Email rate limit exceeded"},
        {R"({"error":"invalid_grant","error_description":"Invalid login credentials"})", "Invalid login credentials"},
        {R"({"msg":null,"error":"server_error"})", "server_error"},
        {R"({"message":"Invalid API key"})", "Invalid API key"},
        // A present first field that is empty or not a text gives the fallback, even with a later text.
        {R"({"msg":"","error":"invalid_grant"})", "Fallback."},
        {R"({"error":{"code":1},"message":"later"})", "Fallback."},
        {R"({"error_description":42})", "Fallback."},
        {R"({"code":500})", "Fallback."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(
            SupabaseAuth::failureSentence(json::parse(QByteArray(c.body)).toObject(), QStringLiteral("Fallback.")),
            QString::fromUtf8(c.sentence));
    }
}

TEST_F(SupabaseAuthTest, SignInSendsThePasswordGrantWithTheKeyAndReadsTheSession) {
    const SupabaseSession session =
        await(auth.signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    EXPECT_FALSE(session.accessToken.isEmpty());
    EXPECT_FALSE(session.refreshToken.isEmpty());
    EXPECT_EQ(session.userId, fakeAuth().user(QStringLiteral("ann@example.com"))->id);
    EXPECT_EQ(session.email, QStringLiteral("ann@example.com"));
    EXPECT_EQ(session.expiresAt, now() + 3'600);

    const auto sent = server.requestsMatching(QStringLiteral("POST /auth/v1/token")).last();
    EXPECT_EQ(sent.queryValue(QStringLiteral("grant_type")), u"password");
    EXPECT_EQ(sent.headers.value("apikey"), fake::FakeAuth::kPublishableKey);
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
    // Before sign-in there is no user token to send, so the publishable key in the apikey header
    // is the request's only credential header.
    EXPECT_FALSE(sent.headers.contains("authorization"));
    // Compares the whole object, so an additional field in the body would fail here as well as a
    // missing one.
    EXPECT_EQ(json::parse(sent.body).toObject(),
              (json::Object{{QStringLiteral("email"), QStringLiteral("ann@example.com")},
                            {QStringLiteral("password"), QStringLiteral("correct horse")}}));
    // The access token works on the account API at once.
    EXPECT_TRUE(server.withAccount([&](fake::FakeAccount& account) {
        fake::HttpRequest probe{.headers = {{"authorization", "Bearer " + session.accessToken.toUtf8()}}};
        // An empty optional from authorize() means the request was let in; a value means it was
        // refused, hence the negation.
        return !account.authorize(probe).has_value();
    }));
}

TEST_F(SupabaseAuthTest, RefusedTokenGrantsFailWithTheServiceSentenceOrTheFallback) {
    EXPECT_EQ(failureOf(auth.signIn(QStringLiteral("ann@example.com"), QStringLiteral("wrong"))),
              u"Invalid login credentials");

    struct Case {
        int status;
        QByteArray body;
        const char* sentence;
    };
    // The status alone does not decide the outcome: 200 without a token fails just as 500 does.
    // The sentence comes from the body if it has one, and a body that is not JSON, such as the
    // HTML row, leads to the fallback.
    const Case cases[] = {
        {200, "{}", "Authentication failed."}, // an answer below 400 without a token is no session
        {200, R"({"msg":"Try later"})", "Try later"},
        {500, "<html>bad gateway</html>", "Authentication failed."},
        {503, R"({"message":"Service unavailable"})", "Service unavailable"},
    };
    // Password sign-in and code exchange post to the same route and must turn the same answer into
    // the same sentence. The fault is queued again for the second call because the first call uses
    // it up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        failNext(QStringLiteral("POST /auth/v1/token"), c.status, c.body);
        EXPECT_EQ(failureOf(auth.signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse"))),
                  QString::fromUtf8(c.sentence));
        failNext(QStringLiteral("POST /auth/v1/token"), c.status, c.body);
        EXPECT_EQ(failureOf(auth.exchangeCode(QStringLiteral("code"), QStringLiteral("verifier"))),
                  QString::fromUtf8(c.sentence));
    }
    // A wrong publishable key is refused before anything else.
    auto service = authService();
    service.publishableKey = QStringLiteral("publishable_wrong");
    // This client differs from the fixture's only in its key. The address and password are right,
    // so the refusal can come from nothing but the key.
    SupabaseAuth stranger(api, time, service);
    EXPECT_EQ(failureOf(stranger.signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse"))),
              u"Invalid API key");
}

TEST_F(SupabaseAuthTest, RefreshRotatesAndARefusalOfAnyKindMeansRevoked) {
    const SupabaseSession first =
        await(auth.signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    // Without this minute the first and second expiry would be equal, and an expiry carried over
    // from the old session would go unnoticed.
    time.advance(60'000);
    const SupabaseSession second = await(auth.refresh(first.refreshToken));
    EXPECT_NE(second.accessToken, first.accessToken);
    EXPECT_NE(second.refreshToken, first.refreshToken);
    EXPECT_EQ(second.expiresAt, now() + 3'600);
    EXPECT_EQ(lastBody(QStringLiteral("POST /auth/v1/token")),
              (json::Object{{QStringLiteral("refresh_token"), first.refreshToken}}));
    // The retired token is refused by the service: revoked.
    EXPECT_THROW(await(auth.refresh(first.refreshToken)), sync::SessionRevoked);

    // For these three statuses the body's sentence is dropped and the caller gets SessionRevoked,
    // whatever the service wrote. The type matters here, because it tells the caller that retrying
    // with this token is pointless.
    for (const int status : {400, 401, 403}) {
        SCOPED_TRACE(status);
        failNext(QStringLiteral("POST /auth/v1/token"), status, R"({"msg":"whatever it says"})");
        EXPECT_THROW(await(auth.refresh(second.refreshToken)), sync::SessionRevoked);
    }
    // A 500 or 502 says nothing about the token, so it stays an ordinary failure with a sentence.
    // Reporting it as SessionRevoked would make a passing outage look like the end of the session.
    failNext(QStringLiteral("POST /auth/v1/token"), 500, R"({"msg":"database is down"})");
    EXPECT_EQ(failureOf(auth.refresh(second.refreshToken)), u"database is down");
    failNext(QStringLiteral("POST /auth/v1/token"), 502, "bad gateway");
    EXPECT_EQ(failureOf(auth.refresh(second.refreshToken)), u"Authentication failed.");
}

TEST_F(SupabaseAuthTest, SignUpSignsInOrWaitsForTheConfirmation) {
    const SupabaseSession session =
        await(auth.signUp(QStringLiteral("new@example.com"), QStringLiteral("long enough")));
    EXPECT_EQ(session.email, QStringLiteral("new@example.com"));

    // From here on the fake service holds back the session until the address is confirmed; the
    // sign-up above ran without that and was signed in at once.
    fakeAuth().setConfirmSignups(true);
    // The mixed case is deliberate: an address that was lower-cased on its way into the exception
    // would fail the comparison below.
    const QString typed = QStringLiteral("Pending@Example.com");
    // A try block is used because the exception's contents are checked, not just its type. The
    // ADD_FAILURE after the call is needed, since a sign-up that returned normally would otherwise
    // skip the checks and pass.
    try {
        (void)await(auth.signUp(typed, QStringLiteral("long enough")));
        ADD_FAILURE() << "no confirmation asked for";
    } catch (const EmailConfirmationPending& pending) {
        EXPECT_EQ(pending.email(), typed); // exactly as it was passed in
        EXPECT_STREQ(pending.what(), "EmailConfirmationPending(Pending@Example.com)");
    }
    // The pending sign-up did create the account: the right password is refused for lack of
    // confirmation, and signing up again is refused as a duplicate.
    EXPECT_EQ(failureOf(auth.signIn(typed, QStringLiteral("long enough"))), u"Email not confirmed");
    EXPECT_EQ(failureOf(auth.signUp(typed, QStringLiteral("long enough"))), u"User already registered");
    // Sign-up has its own fallback sentence, different from the one the token route gives for an
    // unreadable body.
    failNext(QStringLiteral("POST /auth/v1/signup"), 500, "internal error");
    EXPECT_EQ(failureOf(auth.signUp(QStringLiteral("x@example.com"), QStringLiteral("long enough"))),
              u"Sign-up failed.");
}

TEST_F(SupabaseAuthTest, MailAndAccountRequestsSucceedQuietlyOrFailWithTheirSentences) {
    const SupabaseSession session =
        await(auth.signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));

    await(auth.resendSignupConfirmation(QStringLiteral("ann@example.com")));
    EXPECT_EQ(lastBody(QStringLiteral("POST /auth/v1/resend")),
              (json::Object{{QStringLiteral("type"), QStringLiteral("signup")},
                            {QStringLiteral("email"), QStringLiteral("ann@example.com")}}));
    await(auth.sendPasswordReset(QStringLiteral("ann@example.com")));
    // Stops the test if no mail was recorded, because first() on the next line needs an entry.
    ASSERT_EQ(fakeAuth().recoveries().size(), 1);
    EXPECT_EQ(fakeAuth().recoveries().first().redirectTo, u"https://tesra.test/reset");
    await(auth.changeEmail(session.accessToken, QStringLiteral("ann@new.example")));
    // The user is still found under the old address; the new one is only pending after the
    // request.
    EXPECT_EQ(fakeAuth().user(QStringLiteral("ann@example.com"))->pendingEmail, QStringLiteral("ann@new.example"));
    EXPECT_EQ(server.requestsMatching(QStringLiteral("PUT /auth/v1/user")).last().headers.value("authorization"),
              "Bearer " + session.accessToken.toUtf8());
    // The access token identifies the user, yet the sign-out reaches further than that token: the
    // session's refresh token stops being valid too.
    await(auth.signOutGlobal(session.accessToken));
    const auto logout = server.requestsMatching(QStringLiteral("POST /auth/v1/logout")).last();
    EXPECT_EQ(logout.queryValue(QStringLiteral("scope")), u"global");
    EXPECT_FALSE(fakeAuth().refreshTokenValid(session.refreshToken));

    struct Case {
        QString route;
        // Holds a function that makes a task and not a task itself, because each case sends its
        // request twice and a task can be run only once.
        std::function<QCoro::Task<void>()> call;
        const char* fallback;
    };
    const Case cases[] = {
        {QStringLiteral("POST /auth/v1/resend"), [&] { return auth.resendSignupConfirmation(QStringLiteral("a@b.c")); },
         "Could not resend the confirmation email."},
        {QStringLiteral("POST /auth/v1/recover"), [&] { return auth.sendPasswordReset(QStringLiteral("a@b.c")); },
         "Could not send the reset email."},
        {QStringLiteral("POST /auth/v1/logout"), [&] { return auth.signOutGlobal(session.accessToken); },
         "Could not sign out other devices."},
        {QStringLiteral("PUT /auth/v1/user"),
         [&] { return auth.changeEmail(session.accessToken, QStringLiteral("z@b.c")); }, "Could not update the email."},
    };
    // Queued faults answer both calls of each case, so it does not matter that the session used
    // here was signed out globally above. The first answer is unreadable and gives the operation's
    // fallback; the second has a msg, which replaces it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fallback);
        failNext(c.route, 400, "not json");
        EXPECT_EQ(failureOf(c.call()), QString::fromUtf8(c.fallback));
        failNext(c.route, 429, R"({"msg":"Too many requests"})");
        EXPECT_EQ(failureOf(c.call()), u"Too many requests");
    }
    // The service's own refusal of a dead token reaches the caller as its sentence.
    EXPECT_EQ(failureOf(auth.changeEmail(QStringLiteral("not-a-token"), QStringLiteral("z@b.c"))),
              u"invalid JWT: unable to parse or verify signature");
}

TEST_F(SupabaseAuthTest, ARequestGivesUpAfterTenSeconds) {
    server.addFault(QStringLiteral("POST /auth/v1/token"), Fault{.kind = FaultKind::hang});
    // Holds the sign-in while it is still running, so the test can move the clock in the middle of
    // the request. Awaiting it here would block, as the server does not answer.
    Pending<SupabaseSession> waiting(auth.signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    // The request has to be on its way before the clock moves; time advanced earlier might not
    // count towards its timeout.
    ASSERT_TRUE(test::waitUntil([&] { return countOf(QStringLiteral("POST /auth/v1/token")) == 1; }));
    // At 9,999 ms the request must still be waiting, and the single millisecond added below brings
    // it to exactly 10,000. Together the two steps pin the limit from both sides.
    time.advance(9'999);
    EXPECT_FALSE(waiting.wait(50));
    time.advance(1);
    ASSERT_TRUE(waiting.wait());
    // A timeout is a transport error and not an account error with a sentence, since no answer
    // came that could hold one. timedOut() sets it apart from other transport failures.
    const auto failure = waiting.errorAs<sync::ApiTransportError>();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->timedOut());
}

TEST_F(SupabaseAuthTest, TheBrowserSignInAddressAndItsProofKey) {
    const QUrl url = auth.authorizeUrl(SupabaseProvider::github, QStringLiteral("http://127.0.0.1:5123/callback"),
                                       QStringLiteral("chal-lenge_1"));
    // The callback address is itself a query value, so its colons and slashes must be
    // percent-encoded (":5123/" becomes "%3A5123%2F"). The challenge uses only characters that
    // need no encoding and passes through unchanged.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              server.root() +
                  QStringLiteral("/auth/v1/authorize?provider=github&redirect_to=http%3A%2F%2F127.0.0.1%"
                                 "3A5123%2Fcallback&code_challenge=chal-lenge_1&code_challenge_method=s256"));

    const QString verifier = SupabaseAuth::newCodeVerifier();
    // Unpadded base64url turns 32 bytes into 43 characters: 256 bits at 6 bits each is 42.67,
    // rounded up. It is also the shortest verifier PKCE allows.
    EXPECT_EQ(verifier.size(), 43);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(verifier).hasMatch());
    // Each sign-in needs its own verifier, so two calls must not give the same text.
    EXPECT_NE(SupabaseAuth::newCodeVerifier(), verifier);
    // SHA-256 of the verifier's bytes in base64url without padding (worked out independently).
    EXPECT_EQ(SupabaseAuth::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mJ92K9Xu6LgL7-rQRfAU8LJwz1hfOo")),
              u"FzkvOh5qYKT5blxdSzBp_60HQ1QGSnj7ASbqRJQHQFY");
}

} // namespace
