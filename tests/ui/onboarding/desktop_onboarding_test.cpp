#include "ui/onboarding/desktop_onboarding.h"

#include "data/account/account_error.h"
#include "data/account/account_fixture.h"
#include "platform/fake/fake_host.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/screen_support.h"
#include "ui/passphrase/vault_passphrase_field.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace tesra::ui {
namespace {

using account::SupabaseSession;
using test::press;
using test::shown;
using test::text;

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral(" pass word ");

// The flow over the real authentication client and a vault check on the fake account API; the shell's
// connect callbacks are recorded.
class DesktopOnboardingTest : public tesra::test::AccountFixture {
protected:
    void SetUp() override {
        new theme::TesraTheme(&window, theme::TesraColors::light());
        window.resize(520, 560);
        window.show();
        fakeAuth().addUser(kEmail, kPassword);
        host.answer(QStringLiteral("tesra/input"), QStringLiteral("accessibilityTrusted"), true);
    }
    void TearDown() override { delete flow; }

    DesktopOnboarding* open(bool signInOnly = true, bool joining = false) {
        const auto outcome = [this](QString call) -> DesktopOnboarding::Outcome {
            calls << call;
            std::optional<QString> answer = connectAnswer;
            co_return answer;
        };
        flow = new DesktopOnboarding(
            {.auth = &auth,
             .browserSignIn = [](account::SupabaseProvider) -> QCoro::Task<SupabaseSession> {
                 throw account::AccountError(QStringLiteral("Sign-in was cancelled."));
                 co_return SupabaseSession{};
             },
             .hasVault = [this](SupabaseSession session) { return hasVault(std::move(session)); },
             .createVault =
                 [=](SupabaseSession s, QString p) {
                     return outcome(QStringLiteral("create ") + s.email.value_or(QString()) + u'|' + p + u'|');
                 },
             .unlock =
                 [=](SupabaseSession s, QString p) {
                     return outcome(QStringLiteral("unlock ") + s.email.value_or(QString()) + u'|' + p + u'|');
                 },
             .recover =
                 [=](SupabaseSession s, QString kit, QString p) {
                     return outcome(QStringLiteral("recover ") + s.email.value_or(QString()) + u'|' + kit + u'|' + p +
                                    u'|');
                 },
             .onNotNow = [this] { calls << QStringLiteral("notNow"); },
             .onDemo = [this] { calls << QStringLiteral("demo"); },
             .signInOnly = signInOnly,
             .joining = joining,
             .host = &host,
             .os = platform::HostOs::MacOs,
             .timers = &time},
            &window);
        flow->resize(window.size());
        flow->show();
        return flow;
    }

    // What the onboarding service's vault check does: the account's key parameters, with the session's token.
    QCoro::Task<bool> hasVault(SupabaseSession session) {
        sync::ApiRequest request{.method = "GET",
                                 .url = sync::joinUrl(server.baseUrl(), QStringLiteral("/keyparams")),
                                 .headers = {{"Authorization", "Bearer " + session.accessToken.toUtf8()}}};
        const sync::ApiResponse answer = co_await api.send(std::move(request));
        if (answer.status == 200) co_return true;
        if (answer.status == 404) co_return false;
        throw account::AccountError(QStringLiteral("Could not check your account (%1).").arg(answer.status));
    }
    void withVault() {
        server.withAccount([](fake::FakeAccount& account) { account.setKeyParams(json::Object{}); });
    }
    void type(const char* name, const QString& value) {
        QWidget* w = test::child(flow, name);
        if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(value);
        if (auto* kit = qobject_cast<QPlainTextEdit*>(w)) kit->setPlainText(value);
        if (auto* field = qobject_cast<VaultPassphraseField*>(w)) field->setText(value);
    }
    void signIn(const QString& email = QStringLiteral("  ") + kEmail + QStringLiteral(" ")) {
        type("flowEmail", email);
        type("flowPassword", kPassword);
        press(flow, "flowPrimary");
    }
    [[nodiscard]] int authRequests() const { return countOf(QStringLiteral("POST /auth/v1/.*")); }
    [[nodiscard]] int vaultChecks() const { return countOf(QStringLiteral("GET /keyparams")); }

    account::SupabaseAuth auth{api, time, authService()};
    platform::FakeHost host;
    QWidget window;
    DesktopOnboarding* flow = nullptr;
    QStringList calls;
    std::optional<QString> connectAnswer;
};

TEST_F(DesktopOnboardingTest, SignInFindsTheVaultAndUnlocksWithThePassphraseAsTyped) {
    withVault();
    open();
    EXPECT_EQ(flow->step(), DesktopStep::signIn);
    signIn();
    EXPECT_TRUE(flow->busy());
    ASSERT_SOON_EQ(flow->step(), DesktopStep::chooser);
    ASSERT_TRUE(flow->session());
    EXPECT_EQ(flow->session()->email, kEmail) << "the e-mail was trimmed";
    press(flow, "doorPassphrase");
    press(flow, "flowPrimary");
    EXPECT_TRUE(calls.isEmpty()) << "an empty passphrase does nothing";
    EXPECT_FALSE(flow->error());
    type("flowPassphrase", QStringLiteral(" tide pool "));
    connectAnswer = QStringLiteral("Bad state: Wrong passphrase for this account.");
    press(flow, "flowPrimary");
    ASSERT_SOON(flow->error());
    EXPECT_EQ(calls, QStringList{QStringLiteral("unlock ") + kEmail + QStringLiteral("| tide pool |")});
    EXPECT_EQ(*flow->error(), QStringLiteral("Bad state: Wrong passphrase for this account.")) << "shown unchanged";
    EXPECT_EQ(flow->step(), DesktopStep::passphrase);
}

TEST_F(DesktopOnboardingTest, ASignUpThatNeedsConfirmationAsksForItThenSignsInWithThatAddress) {
    fakeAuth().setConfirmSignups(true);
    open(false);
    ASSERT_SOON_EQ(flow->step(), DesktopStep::doors);
    press(flow, "doorNew");
    press(flow, "flowCreateEmail");
    type("flowEmail", QStringLiteral("  new@example.com "));
    type("flowPassword", QStringLiteral("secret one"));
    press(flow, "flowPrimary");
    ASSERT_SOON_EQ(flow->step(), DesktopStep::confirmEmail);
    EXPECT_TRUE(text(flow, "stepSubtitle").startsWith(QStringLiteral("We sent a link to new@example.com. Confirm it")));
    press(flow, "flowResend");
    ASSERT_SOON(flow->info());
    EXPECT_EQ(*flow->info(), QStringLiteral("Confirmation email sent to new@example.com."));
    test::child<QLineEdit>(flow, "flowEmail")->clear();
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->step(), DesktopStep::signIn);
    EXPECT_EQ(text(flow, "flowEmail"), QStringLiteral("new@example.com"));
}

TEST_F(DesktopOnboardingTest, JoiningAnAccountWithoutAVaultSaysSoAndCanStartOver) {
    open(false, true);
    ASSERT_SOON_EQ(flow->step(), DesktopStep::welcome);
    EXPECT_EQ(text(flow, "stepTitle"), QStringLiteral("Sign in with the account\nyou use there."));
    EXPECT_EQ(flow->findChild<QWidget*>(QStringLiteral("flowCreateEmail")), nullptr);
    press(flow, "flowSignInEmail");
    signIn();
    ASSERT_SOON_EQ(flow->step(), DesktopStep::noVaultHere);
    EXPECT_EQ(flow->findChild<QWidget*>(QStringLiteral("flowBack")), nullptr);
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->step(), DesktopStep::welcome);
    EXPECT_FALSE(flow->session()) << "the auth session is dropped";
    EXPECT_TRUE(flow->joining());

    // Not joining, the same account goes to a new vault instead.
    delete flow;
    open();
    signIn();
    ASSERT_SOON_EQ(flow->step(), DesktopStep::oauthCreate);
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->error(), QStringLiteral("Choose a passphrase."));
    type("flowNewPassphrase", QStringLiteral("harbor lights "));
    type("flowRepeat", QStringLiteral("harbor lights"));
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->error(), QStringLiteral("Passphrases don't match."));
    type("flowRepeat", QStringLiteral("harbor lights "));
    press(flow, "flowPrimary");
    ASSERT_SOON_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first(), QStringLiteral("create ") + kEmail + QStringLiteral("|harbor lights |"));
}

TEST_F(DesktopOnboardingTest, TryAgainRepeatsOnlyTheVaultCheck) {
    withVault();
    server.addFault(QStringLiteral("GET /keyparams"), {.kind = fake::FaultKind::status, .status = 503});
    open();
    signIn();
    ASSERT_SOON(flow->canRetry());
    EXPECT_EQ(flow->step(), DesktopStep::signIn);
    EXPECT_EQ(flow->error(), QStringLiteral("Could not check your account (503)."));
    EXPECT_TRUE(shown(flow, "flowRetry"));
    const int signIns = authRequests();
    press(flow, "flowRetry");
    ASSERT_SOON_EQ(flow->step(), DesktopStep::chooser);
    EXPECT_EQ(authRequests(), signIns) << "no second sign-in";
    EXPECT_EQ(vaultChecks(), 2);
    EXPECT_FALSE(flow->canRetry()) << "navigation removes the banner and the button";
}

TEST_F(DesktopOnboardingTest, EmptyInputsAreAnsweredWithoutAnyRequest) {
    open();
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->error(), QStringLiteral("Enter your email and password."));
    type("flowEmail", QStringLiteral("   "));
    type("flowPassword", QStringLiteral("x"));
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->error(), QStringLiteral("Enter your email and password.")) << "blanks are no e-mail";
    press(flow, "flowForgot");
    EXPECT_EQ(flow->error(), QStringLiteral("Enter your email above, then tap Forgot password."));
    press(flow, "flowBack");
    EXPECT_EQ(flow->step(), DesktopStep::welcome);
    press(flow, "flowCreateEmail");
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->error(), QStringLiteral("Enter your email and a password."));
    EXPECT_EQ(server.requestCount(), 0);

    type("flowEmail", kEmail);
    press(flow, "flowBack");
    press(flow, "flowSignInEmail");
    EXPECT_EQ(text(flow, "flowEmail"), kEmail) << "create and sign-in share their fields";
    press(flow, "flowForgot");
    ASSERT_SOON(flow->info());
    EXPECT_EQ(*flow->info(), QStringLiteral("Reset link sent to ") + kEmail + QStringLiteral(". Check your email."));
}

TEST_F(DesktopOnboardingTest, TheRecoveryKitIsPassedAsTypedAndChecked) {
    withVault();
    open();
    signIn();
    ASSERT_SOON_EQ(flow->step(), DesktopStep::chooser);
    press(flow, "doorRecovery");
    type("flowKit", QStringLiteral("   \n "));
    type("flowPassphrase", QStringLiteral("new one"));
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->error(), QStringLiteral("Paste the kit and choose a passphrase."));
    type("flowKit", QStringLiteral("  KIT-TEXT\n"));
    type("flowRepeat", QStringLiteral("new one "));
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->error(), QStringLiteral("Passphrases don't match."));
    type("flowRepeat", QStringLiteral("new one"));
    press(flow, "flowPrimary");
    ASSERT_SOON_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first(), QStringLiteral("recover ") + kEmail + QStringLiteral("|  KIT-TEXT\n|new one|"));
    press(flow, "flowBack");
    EXPECT_EQ(flow->step(), DesktopStep::chooser);
    press(flow, "flowBack");
    EXPECT_EQ(flow->step(), DesktopStep::welcome) << "signed in: back to welcome, the session kept";
    EXPECT_TRUE(flow->session());
}

TEST_F(DesktopOnboardingTest, AnAnswerAfterTheFlowClosedChangesNothing) {
    server.addFault(QStringLiteral("POST /auth/v1/token"), {.kind = fake::FaultKind::held});
    open();
    signIn();
    ASSERT_SOON_EQ(authRequests(), 1);
    flow->close();
    server.releaseHeld();
    QTest::qWait(50);
    EXPECT_EQ(flow->step(), DesktopStep::signIn);
    EXPECT_FALSE(flow->session());
    EXPECT_EQ(vaultChecks(), 0);
}

TEST_F(DesktopOnboardingTest, StartingAtSignInIgnoresJoiningAndBackLeadsToTheDoors) {
    open(true, true);
    EXPECT_EQ(flow->step(), DesktopStep::signIn);
    EXPECT_FALSE(flow->joining());
    EXPECT_TRUE(host.callsTo(QStringLiteral("tesra/input")).isEmpty()) << "no Accessibility check";
    press(flow, "flowBack");
    EXPECT_EQ(flow->step(), DesktopStep::welcome);
    press(flow, "flowBack");
    EXPECT_EQ(flow->step(), DesktopStep::doors);
    press(flow, "flowBack");
    EXPECT_EQ(calls, QStringList{QStringLiteral("notNow")});
}

TEST_F(DesktopOnboardingTest, ABrowserSignInFailureShowsItsSentence) {
    open(true);
    press(flow, "flowBack");
    press(flow, "oauth-github");
    ASSERT_SOON(flow->error());
    EXPECT_EQ(*flow->error(), QStringLiteral("Sign-in was cancelled."));
    EXPECT_FALSE(flow->busy());
}

} // namespace
} // namespace tesra::ui
