#include "data/account/onboarding/onboarding_flow.h"

#include "data/account/onboarding/onboarding_service.h"
#include "data/account/pairing/pairing_code.h"
#include "data/account/pairing/pairing_errors.h"
#include "data/sync/api/transport_error.h"

#include "data/account/account_fixture.h"

namespace tesra::account {
namespace {

using fake::FaultKind;
using test::await;

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("pass word");

// The flow over the real authentication client and onboarding service on the fake account API; the browser
// sign-in hands over the session it was given.
class OnboardingFlowTest : public test::AccountFixture {
protected:
    void SetUp() override { fakeAuth().addUser(kEmail, kPassword); }

    SupabaseAuth auth{api, time, authService()};
    std::optional<SupabaseSession> browserSession;
    OnboardingFlow flow{&auth,
                        [this](SupabaseProvider, std::function<void(const QUrl&)>) -> QCoro::Task<SupabaseSession> {
                            if (!browserSession) throw AccountError(QStringLiteral("Sign-in was cancelled."));
                            SupabaseSession session = *browserSession; // returned by value, the fixture's kept
                            co_return session;
                        },
                        [this] {
                            return std::make_unique<OnboardingService>(
                                OnboardingServiceDeps{.api = api, .network = network, .clock = time, .timers = time},
                                server.baseUrl(), QStringLiteral("dev-new"));
                        }};

    SupabaseSession signedIn() {
        const auto done = await(flow.signIn(kEmail, kPassword));
        EXPECT_TRUE(done.ok()) << done.sentence.toStdString();
        return done.value.value_or(SupabaseSession{});
    }
};

// Where a signed-in account goes: the vault to unlock when it has one, else a new vault, or, for a device meant
// to join, the word that there is nothing to join. A check that failed says why and routes nowhere.
TEST_F(OnboardingFlowTest, TheVaultCheckRoutesOrSaysWhyItCouldNot) {
    struct Case {
        const char* name;
        bool vault;
        bool joining;
        std::optional<int> status; // the vault check's failure
        bool dropped;              // the connection closes before any answer
        std::optional<AfterSignIn> route;
        QString sentence;
    };
    const Case cases[] = {
        {"vault", true, false, {}, false, AfterSignIn::unlock, {}},
        {"vault, joining", true, true, {}, false, AfterSignIn::unlock, {}},
        {"no vault", false, false, {}, false, AfterSignIn::createVault, {}},
        {"no vault, joining", false, true, {}, false, AfterSignIn::nothingHere, {}},
        {"check refused", true, true, 503, false, {}, QStringLiteral("Could not check your account (503).")},
        {"service down", true, false, {}, true, {}, kUnreachable.toString()},
    };
    const SupabaseSession session = signedIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.withAccount([&](fake::FakeAccount& account) {
            account.setKeyParams(c.vault ? std::optional(json::Object{}) : std::nullopt);
        });
        if (c.status)
            server.addFault(QStringLiteral("GET /keyparams"), {.kind = FaultKind::status, .status = *c.status});
        // Twice: the network layer sends a GET again once when a kept-alive connection closes unanswered.
        if (c.dropped) server.addFault(QStringLiteral("GET /keyparams"), {.kind = FaultKind::dropBefore}, 2);
        const AccountResult<AfterSignIn> done = await(flow.route(session, c.joining));
        EXPECT_EQ(done.value, c.route);
        EXPECT_EQ(done.sentence, c.sentence);
        EXPECT_EQ(done.failure(), c.route ? std::nullopt : std::optional(c.sentence));
    }
}

// Each way in answers the session, or the service's own sentence; a sign-up whose address must be confirmed
// answers the address and no session.
TEST_F(OnboardingFlowTest, SigningInOrUpAnswersTheSessionOrTheSentence) {
    const auto wrong = await(flow.signIn(kEmail, QStringLiteral("not it")));
    EXPECT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.sentence, QStringLiteral("Invalid login credentials"));

    const auto taken = await(flow.signUp(kEmail, kPassword));
    EXPECT_EQ(taken.sentence, QStringLiteral("User already registered"));

    const auto fresh = await(flow.signUp(QStringLiteral("new@example.com"), kPassword));
    ASSERT_TRUE(fresh.ok()) << fresh.sentence.toStdString();
    ASSERT_TRUE(fresh.value->session);
    EXPECT_EQ(fresh.value->session->email, QStringLiteral("new@example.com"));

    fakeAuth().setConfirmSignups(true);
    const auto pending = await(flow.signUp(QStringLiteral("later@example.com"), kPassword));
    ASSERT_TRUE(pending.ok()) << pending.sentence.toStdString();
    EXPECT_FALSE(pending.value->session);
    EXPECT_EQ(pending.value->confirmEmail, QStringLiteral("later@example.com"));

    const auto cancelled = await(flow.browserSignIn(SupabaseProvider::github, {}));
    EXPECT_EQ(cancelled.sentence, QStringLiteral("Sign-in was cancelled."));
    browserSession = signedIn();
    const auto browser = await(flow.browserSignIn(SupabaseProvider::github, {}));
    ASSERT_TRUE(browser.ok());
    EXPECT_EQ(browser.value->accessToken, browserSession->accessToken);
}

// The e-mails answer the sentence that says where they went, or why they did not go.
TEST_F(OnboardingFlowTest, TheEmailsSayWhereTheyWentOrWhyNot) {
    const auto reset = await(flow.sendPasswordReset(kEmail));
    EXPECT_EQ(reset.value, QStringLiteral("Reset link sent to ") + kEmail + QStringLiteral(". Check your email."));
    const auto resent = await(flow.resendConfirmation(kEmail));
    EXPECT_EQ(resent.value, QStringLiteral("Confirmation email sent to ") + kEmail + u'.');

    // Refused without a sentence of the service's own: the client's own sentence.
    server.addFault(QStringLiteral("POST /auth/v1/recover"), {.kind = FaultKind::status, .status = 500, .body = "{}"});
    server.addFault(QStringLiteral("POST /auth/v1/resend"), {.kind = FaultKind::status, .status = 500, .body = "{}"});
    const auto resetRefused = await(flow.sendPasswordReset(kEmail));
    EXPECT_FALSE(resetRefused.ok());
    EXPECT_EQ(resetRefused.sentence, QStringLiteral("Could not send the reset email."));
    const auto resendRefused = await(flow.resendConfirmation(kEmail));
    EXPECT_FALSE(resendRefused.ok());
    EXPECT_EQ(resendRefused.sentence, QStringLiteral("Could not resend the confirmation email."));
}

// A pairing's failures in the words a person can act on; a key refused by the account is told without the offer
// to start again that every other failure after the codes matched carries.
TEST(OnboardingFlowPairing, FailuresReadAsSentences) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString sentence;
    };
    const Case cases[] = {
        {"not a code", std::make_exception_ptr(PairingCodeException(PairingCodeError::format)),
         QStringLiteral("That doesn't look like a Tesra pairing code.")},
        {"mistyped", std::make_exception_ptr(PairingCodeException(PairingCodeError::checksum)),
         QStringLiteral("That code looks mistyped. Check it and try again.")},
        {"timed out", std::make_exception_ptr(PairingTimeout(QStringLiteral("mk"))),
         QStringLiteral("Pairing timed out. The code is only live for about two minutes.")},
        {"other account", std::make_exception_ptr(PairingAccountMismatch()), PairingAccountMismatch().text()},
        {"key refused", std::make_exception_ptr(PairedKeyMismatch()), PairedKeyMismatch().text()},
        {"relay unreachable",
         std::make_exception_ptr(sync::ApiTransportError(sync::ApiTransportError::Reason::network,
                                                         QStringLiteral("GET /pair/x: Connection refused"))),
         kUnreachable.toString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnboardingFlow::pairingSentence(c.failure), c.sentence) << c.name;
    EXPECT_EQ(OnboardingFlow::startAgain(QStringLiteral("Pairing timed out.")),
              QStringLiteral("Pairing timed out. Start again: choose Add a device on your other device, then enter "
                             "the new code."));
}

} // namespace
} // namespace tesra::account
