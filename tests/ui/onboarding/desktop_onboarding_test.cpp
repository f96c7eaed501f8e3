/*
 * Walks the first-run flow through its pages against a fake account server: signing in or up,
 * finding or missing a vault, then unlocking, recovering, creating or pairing. Each test opens the
 * flow, fills in fields and presses buttons by object name, then reads the step, error, info and
 * busy state. What the flow passes to the shell is recorded as strings in calls, and connectAnswer
 * or connectThrows decide how the shell responds. Input errors show within the press, while
 * answers from the server need the event loop and are awaited with ASSERT_SOON.
 */
#include "ui/onboarding/desktop_onboarding.h"

#include "data/account/account_error.h"
#include "data/account/pairing/pairing_code.h"
#include "data/account/pairing/pairing_crypto.h"
#include "platform/log/app_log.h"
#include "support/file_io.h"
#include "ui/onboarding/onboarding_fixture.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace tesra::ui {
namespace {

using DesktopOnboardingTest = test::OnboardingFixture;
using account::SupabaseSession;
using test::kEmail;
using test::kPassword;

using test::press;
using test::shown;
using test::text;

TEST_F(DesktopOnboardingTest, SignInFindsTheVaultAndUnlocksWithThePassphraseAsTyped) {
    withVault();
    open();
    EXPECT_EQ(flow->step(), DesktopStep::signIn);
    signIn();
    // The busy state is set within the press. Later waits for the flow to stop being busy rely on
    // that, as they could otherwise pass before the work began.
    EXPECT_TRUE(flow->busy());
    ASSERT_SOON_EQ(flow->step(), DesktopStep::chooser);
    ASSERT_TRUE(flow->session());
    EXPECT_EQ(flow->session()->email, kEmail) << "the e-mail was trimmed";
    press(flow, "doorPassphrase");
    press(flow, "flowPrimary");
    EXPECT_TRUE(calls.isEmpty()) << "an empty passphrase does nothing";
    EXPECT_FALSE(flow->error());
    // The blanks at both ends belong to the passphrase and must reach the shell. The recorded call
    // puts | around what was typed so that they can be seen.
    type("flowPassphrase", QStringLiteral(" tide pool "));
    // The text starts with what looks like an exception prefix, to show that the flow neither cuts
    // nor rewords a sentence from the shell.
    connectAnswer = QStringLiteral("Bad state: Wrong passphrase for this account.");
    press(flow, "flowPrimary");
    ASSERT_SOON(flow->error());
    EXPECT_EQ(calls, QStringList{QStringLiteral("unlock ") + kEmail + QStringLiteral("| tide pool |")});
    EXPECT_EQ(*flow->error(), QStringLiteral("Bad state: Wrong passphrase for this account.")) << "shown unchanged";
    EXPECT_EQ(flow->step(), DesktopStep::passphrase);
}

TEST_F(DesktopOnboardingTest, ASignUpThatNeedsConfirmationAsksForItThenSignsInWithThatAddress) {
    // With this on, a sign-up gives no session yet, so the flow has to stop at the page that asks
    // for confirmation.
    fakeAuth().setConfirmSignups(true);
    // Opened this way the flow starts at the doors, which it reaches after some events, so the
    // step is awaited. A plain open() stands at the sign-in page right away.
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
    // Emptying the field shows that the address on the sign-in page is the one kept from the
    // sign-up, already trimmed, and not whatever was left in the input.
    test::child<QLineEdit>(flow, "flowEmail")->clear();
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->step(), DesktopStep::signIn);
    EXPECT_EQ(text(flow, "flowEmail"), QStringLiteral("new@example.com"));
}

TEST_F(DesktopOnboardingTest, JoiningAnAccountWithoutAVaultSaysSoAndCanStartOver) {
    // The second argument opens the flow as joining an existing account, which skips the doors and
    // offers no way to create one.
    open(false, true);
    ASSERT_SOON_EQ(flow->step(), DesktopStep::welcome);
    EXPECT_EQ(text(flow, "stepTitle"), QStringLiteral("Sign in with the account\nyou use there."));
    EXPECT_EQ(flow->findChild<QWidget*>(QStringLiteral("flowCreateEmail")), nullptr);
    press(flow, "flowSignInEmail");
    signIn();
    ASSERT_SOON_EQ(flow->step(), DesktopStep::noVaultHere);
    // There is no Back on this page. The way on is the primary button, which drops the session and
    // keeps the flow in joining mode.
    EXPECT_EQ(flow->findChild<QWidget*>(QStringLiteral("flowBack")), nullptr);
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->step(), DesktopStep::welcome);
    EXPECT_FALSE(flow->session()) << "the auth session is dropped";
    EXPECT_TRUE(flow->joining());

    // Not joining, the same account goes to a new vault instead.
    delete flow;
    open();
    signIn();
    // Without joining, a missing vault is no dead end: the signed-in user goes straight to
    // choosing a passphrase for a new one.
    ASSERT_SOON_EQ(flow->step(), DesktopStep::oauthCreate);
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->error(), QStringLiteral("Choose a passphrase."));
    // The trailing blank makes this differ from the repeat typed next, so the comparison has to be
    // made on the text as typed. With the same blank in both fields, the passphrase is accepted
    // and passed on with it.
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
    // The fault hits the first vault check only, so the retry below gets a real answer.
    server.addFault(QStringLiteral("GET /keyparams"), {.kind = fake::FaultKind::status, .status = 503});
    open();
    signIn();
    ASSERT_SOON(flow->canRetry());
    EXPECT_EQ(flow->step(), DesktopStep::signIn);
    EXPECT_EQ(flow->error(), QStringLiteral("Could not check your account (503)."));
    EXPECT_TRUE(shown(flow, "flowRetry"));
    // Counted before the retry, so an unchanged number afterwards shows that the session was
    // reused.
    const int signIns = authRequests();
    press(flow, "flowRetry");
    ASSERT_SOON_EQ(flow->step(), DesktopStep::chooser);
    EXPECT_EQ(authRequests(), signIns) << "no second sign-in";
    // The failed check and its repeat.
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
    // A reset needs just the address, so the password already in its field makes no difference and
    // the blank e-mail is what gets named.
    press(flow, "flowForgot");
    EXPECT_EQ(flow->error(), QStringLiteral("Enter your email above, then tap Forgot password."));
    press(flow, "flowBack");
    EXPECT_EQ(flow->step(), DesktopStep::welcome);
    press(flow, "flowCreateEmail");
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->error(), QStringLiteral("Enter your email and a password."));
    // Covers all the presses above, since no request has been cleared in between.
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
    // A kit of nothing but blanks and line breaks counts as missing, although a real kit is passed
    // on below with its blanks and line break untouched. Trimming serves the check, not the value.
    type("flowKit", QStringLiteral("   \n "));
    type("flowPassphrase", QStringLiteral("new one"));
    press(flow, "flowPrimary");
    EXPECT_EQ(flow->error(), QStringLiteral("Paste the kit and choose a passphrase."));
    type("flowKit", QStringLiteral("  KIT-TEXT\n"));
    // Differs from the passphrase by one trailing blank, which is enough to be refused.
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

// What an action throws past everything that catches is logged, and the page leaves its busy state with a
// sentence, so it can be tried again.
TEST_F(DesktopOnboardingTest, AnActionThatThrowsIsLoggedAndThePageCanBeUsedAgain) {
    withVault();
    // serviceBreaks chooses where the exception starts, in the onboarding service or in the
    // shell's connect. act runs once the chooser is reached, step is the page the flow must still
    // be on afterwards, and logged is the text expected in the log. The recovery row has to stay
    // last, because the end of the test goes on from the page it leaves.
    const struct {
        const char* name;
        bool serviceBreaks;
        std::function<void()> act;
        DesktopStep step;
        const char* logged;
    } cases[] = {
        {"the vault check after signing in", true, [] {}, DesktopStep::signIn, "the onboarding service broke"},
        {"unlocking with the passphrase", false,
         [this] {
             press(flow, "doorPassphrase");
             type("flowPassphrase", QStringLiteral("tide pool"));
             press(flow, "flowPrimary");
         },
         DesktopStep::passphrase, "the shell's connect broke"},
        {"recovering with the kit", false,
         [this] {
             press(flow, "doorRecovery");
             type("flowKit", QStringLiteral("KIT-TEXT"));
             type("flowPassphrase", QStringLiteral("new one"));
             type("flowRepeat", QStringLiteral("new one"));
             press(flow, "flowPrimary");
         },
         DesktopStep::recovery, "the shell's connect broke"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete flow;
        // Cleared for each row, so after the loop the list holds just the recovery call, which was
        // recorded before the shell threw.
        calls.clear();
        connectThrows = !c.serviceBreaks;
        serviceThrows = c.serviceBreaks;
        open();
        signIn();
        // When the service breaks, the vault check fails right after signing in and the chooser
        // never appears, so there is nothing more to press.
        if (!c.serviceBreaks) {
            ASSERT_SOON_EQ(flow->step(), DesktopStep::chooser);
            c.act();
        }
        ASSERT_SOON(!flow->busy());
        EXPECT_EQ(flow->step(), c.step);
        EXPECT_EQ(flow->error(), QStringLiteral("Something went wrong. Try again."));
        // The exception's own text goes to the log while the page shows a general sentence, so
        // both places are checked.
        const std::optional<QString> log = platform::AppLog::process().lastFile();
        ASSERT_TRUE(log);
        EXPECT_TRUE(QString::fromUtf8(tesra::test::readFile(*log)).contains(QLatin1String(c.logged)));
    }

    // Nothing throws any more: the same page goes on.
    connectThrows = false;
    // The fields still hold the kit and both passphrases, so pressing the button is enough. It
    // makes the second call in the list, after the one that threw.
    press(flow, "flowPrimary");
    ASSERT_SOON(calls.size() == 2 && !flow->busy());
    EXPECT_EQ(calls.last(), QStringLiteral("recover ") + kEmail + QStringLiteral("|KIT-TEXT|new one|"));
    EXPECT_FALSE(flow->error());
}

TEST_F(DesktopOnboardingTest, AnAnswerAfterTheFlowClosedChangesNothing) {
    // Holding the answer to the sign-in lets the test close the flow while the request is surely
    // on its way, and release the answer afterwards.
    server.addFault(QStringLiteral("POST /auth/v1/token"), {.kind = fake::FaultKind::held});
    open();
    signIn();
    ASSERT_SOON_EQ(authRequests(), 1);
    flow->close();
    server.releaseHeld();
    // Real time, because the released answer travels over a socket. Had the flow taken it up,
    // there would now be a session and a vault check.
    QTest::qWait(50);
    EXPECT_EQ(flow->step(), DesktopStep::signIn);
    EXPECT_FALSE(flow->session());
    EXPECT_EQ(vaultChecks(), 0);
}

TEST_F(DesktopOnboardingTest, StartingAtSignInIgnoresJoiningAndBackLeadsToTheDoors) {
    // Both arguments are set, and starting at the sign-in page wins over joining.
    open(true, true);
    EXPECT_EQ(flow->step(), DesktopStep::signIn);
    EXPECT_FALSE(flow->joining());
    EXPECT_TRUE(host.callsTo(QStringLiteral("tesra/input")).isEmpty()) << "no Accessibility check";
    press(flow, "flowBack");
    EXPECT_EQ(flow->step(), DesktopStep::welcome);
    press(flow, "flowBack");
    EXPECT_EQ(flow->step(), DesktopStep::doors);
    press(flow, "flowBack");
    // Back on the first page has no earlier step to go to, so the flow reports notNow to the
    // shell.
    EXPECT_EQ(calls, QStringList{QStringLiteral("notNow")});
}

// The pages behind the welcome's doors fit the 520 x 560 window the welcome opens in: nothing scrolls and "Back" is
// inside the window.
TEST_F(DesktopOnboardingTest, ThePagesBehindTheDoorsFitTheWelcomeWindow) {
    open(true);
    // Checks the step first, so a failed navigation is not mistaken for a layout problem.
    const auto fits = [&](DesktopStep step, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(flow->step(), step);
        // Laying out one level can post further layout requests for the next, so a few rounds are
        // run before anything is measured.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(flow->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0) << "it scrolls";
        const QWidget* back = test::child(flow, "flowBack");
        // A widget's own position is relative to its parent, so the button's corner is mapped into
        // the flow before the two rectangles are compared.
        EXPECT_TRUE(flow->rect().contains(QRect(back->mapTo(flow, QPoint(0, 0)), back->size())))
            << "Back is below the fold";
    };
    fits(DesktopStep::signIn, "sign in");
    press(flow, "flowBack");
    fits(DesktopStep::welcome, "behind \"Start a new vault\"");
    press(flow, "flowBack");
    press(flow, "doorJoin");
    fits(DesktopStep::welcome, "behind \"I already use Tesra on another device\"");
    press(flow, "flowSignInEmail");
    fits(DesktopStep::signIn, "sign in to join");
}

TEST_F(DesktopOnboardingTest, ABrowserSignInFailureShowsItsSentence) {
    open(true);
    press(flow, "flowBack");
    // This test sets no browser sign-in of its own, so the fixture's default answers, and it fails
    // with the sentence expected below.
    press(flow, "oauth-github");
    ASSERT_SOON(flow->error());
    EXPECT_EQ(*flow->error(), QStringLiteral("Sign-in was cancelled."));
    EXPECT_FALSE(flow->busy());
}

// The browser sign-in of a desktop without a browser: it offers its address while it waits for it.
QCoro::Task<SupabaseSession> signInWithoutABrowser(TimerSource* timers, std::function<void(const QUrl&)> missing) {
    // Reported before the first wait, so the link can be offered while the sign-in is still
    // running.
    missing(QUrl(QStringLiteral("https://auth.example/authorize?provider=github&redirect_to=x")));
    // Three minutes on the timer source passed in. With the manual clock behind it, they end when
    // the test advances by the same 180'000 ms.
    co_await timers->sleep(std::chrono::milliseconds(180'000));
    throw account::AccountError(QStringLiteral("Sign-in timed out. Please try again."));
}

// No browser opened the sign-in page: the window says so at once and offers the link to copy, and keeps waiting
// for the sign-in, which the link opened by hand can still finish; its end takes the offer away.
TEST_F(DesktopOnboardingTest, WithoutABrowserTheSignInLinkIsOfferedToCopy) {
    // The lambda is no coroutine itself. It forwards to a free function whose parameters live in
    // the coroutine's own frame, so nothing in the waiting sign-in depends on this closure.
    browserSignIn = [this](account::SupabaseProvider, std::function<void(const QUrl&)> missing) {
        return signInWithoutABrowser(&time, std::move(missing));
    };
    open(true);
    press(flow, "flowBack");
    press(flow, "oauth-github");
    ASSERT_SOON(flow->browserLink());
    // An error is showing while the flow is still busy. Here the two do not exclude each other,
    // since the message only explains the offered link.
    EXPECT_TRUE(flow->busy()) << "the sign-in still waits";
    ASSERT_TRUE(flow->error());
    EXPECT_TRUE(flow->error()->startsWith(QStringLiteral("Tesra couldn\u2019t open a browser on this computer.")));
    ASSERT_TRUE(shown(flow, "flowCopyLink"));
    // The offer stands in for the choices that wait with the browser, so the page stays whole in the window.
    EXPECT_FALSE(shown(flow, "flowSignInEmail"));
    EXPECT_FALSE(shown(flow, "flowDemo"));
    press(flow, "flowCopyLink");
    EXPECT_EQ(copied, QStringList{QStringLiteral("https://auth.example/authorize?provider=github&redirect_to=x")});
    EXPECT_EQ(flow->info(), QStringLiteral("Sign-in link copied."));

    // Runs the sign-in into its timeout, whose sentence replaces the one about the missing
    // browser, and the usual choices come back.
    time.advance(180'000);
    ASSERT_SOON(!flow->busy());
    EXPECT_EQ(flow->error(), QStringLiteral("Sign-in timed out. Please try again."));
    EXPECT_FALSE(flow->browserLink());
    EXPECT_FALSE(shown(flow, "flowCopyLink"));
    EXPECT_TRUE(shown(flow, "flowSignInEmail"));
}

// A code that does not parse, is mistyped or belongs to another account stays on the form with its sentence,
// and nothing reaches the relay.
TEST_F(DesktopOnboardingTest, ABadPairingCodeStaysOnTheFormWithoutARelayRequest) {
    QString good = account::PairingCode::mint(userId).display().remove(u'-');
    QString mistyped;
    // Tries characters at index 7 until the checksum of the first 18 no longer equals the last
    // two. The original character would leave the code valid, and another could give the same
    // checksum by chance, so the mismatch is tested rather than assumed. The alphabet lacks I, L,
    // O and U, so the result still has the form of a code and fails for its checksum alone.
    for (const QChar replacement : QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ")) {
        QString candidate = good;
        candidate[7] = replacement;
        if (account::PairingCrypto::codeChecksum(candidate.left(18)) != candidate.right(2)) {
            mistyped = candidate;
            break;
        }
    }
    struct Case {
        QString typed;
        QString sentence;
    };
    // Each row gets one check further than the one before: blank, not a code, a wrong checksum,
    // and finally a valid code minted for another user.
    const Case cases[] = {
        {QStringLiteral("  \t "), QStringLiteral("Enter the pairing code.")},
        {QStringLiteral("hello"), QStringLiteral("That doesn't look like a Tesra pairing code.")},
        {mistyped, QStringLiteral("That code looks mistyped. Check it and try again.")},
        {account::PairingCode::mint(QStringLiteral("someone-else")).display(),
         QStringLiteral("This code belongs to a different Tesra account. Sign in with the same account on both "
                        "devices, then try again.")},
    };
    withVault();
    open();
    signIn();
    ASSERT_SOON_EQ(flow->step(), DesktopStep::chooser);
    press(flow, "doorPair");
    // Signing in and finding the vault made requests of their own. Clearing them lets the count at
    // the end stand for the four codes alone.
    server.clearRequests();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type("flowPairCode", c.typed);
        press(flow, "flowPrimary");
        // Waits for the error as well as the end of the work, because the next line dereferences
        // it.
        ASSERT_SOON(!flow->busy() && flow->error());
        EXPECT_EQ(*flow->error(), c.sentence);
        EXPECT_EQ(flow->step(), DesktopStep::pairCode);
        EXPECT_EQ(text(flow, "flowPairCode"), c.typed) << "the field keeps what was typed";
        EXPECT_FALSE(flow->pairingOpen());
    }
    EXPECT_EQ(server.requestCount(), 0);
    press(flow, "flowBack");
    EXPECT_EQ(flow->step(), DesktopStep::chooser);
    // Leaving the form takes its error along, so the chooser opens without the last code's
    // sentence.
    EXPECT_FALSE(flow->error());
}

} // namespace
} // namespace tesra::ui
