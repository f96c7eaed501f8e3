/*
 * Checks the account security screen: which rows it offers, what it accepts as input, and in which
 * order its callbacks, dialogs and closing follow one another. The fixture hosts the screen in a
 * real ShellNavigator, so dialogs and the kit page are reached as the navigator's top page.
 * Account callbacks go through record(), which notes the call, waits on the manual clock and then
 * succeeds or throws. A test therefore presses, may look at the busy state, calls finish() to let
 * the answer through, and reads the error, the info text and the list of calls.
 */
#include "ui/onboarding/security_screen.h"

#include "app/window/shell_navigator.h"
#include "crypto/recovery_kit.h"
#include "fakes/time/manual_time.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/delete_account_dialog.h"
#include "ui/onboarding/drill_row.h"
#include "ui/onboarding/screen_support.h"
#include "ui/passphrase/vault_passphrase_field.h"

#include <QLineEdit>

namespace tesra::ui {
namespace {

using test::enabled;
using test::press;
using test::shown;
using test::text;

// Mixed case on purpose: tests type other spellings of it, and the kit is expected to carry this
// one.
const QString kEmail = QStringLiteral("Ada@Example.com");

// Blanks are trimmed before comparing, so two blank strings would come out equal; the {"  ", "  "}
// row pins that this still counts as no match. The address one letter short shows that a prefix is
// not enough.
TEST(EmailConfirm, IgnoresCaseAndBlanksButNeverMatchesAnEmptyAccountEmail) {
    const struct {
        const char* typed;
        const char* email;
        bool matches;
    } cases[] = {
        {"ada@example.com", "Ada@Example.com", true},
        {"  ADA@EXAMPLE.COM ", "ada@example.com", true},
        {"ada@example.co", "ada@example.com", false},
        {"", "", false},
        {"  ", "  ", false},
        {"ada@example.com", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(emailConfirmMatches(QString::fromLatin1(c.typed), QString::fromLatin1(c.email)), c.matches)
            << c.typed << " / " << c.email;
    }
}

class SecurityScreenTest : public testing::Test {
protected:
    void SetUp() override {
        new theme::TesraTheme(&navigator, theme::TesraColors::dark());
        window.resize(520, 620);
        window.show();
    }
    void TearDown() override {
        // Deleting the top page uncovers the one below, until top() returns null. The pages hold
        // callbacks into this fixture, and calls and failWith are destroyed before navigator, so
        // the pages must be gone before member destruction starts.
        while (QWidget* top = navigator.top())
            delete top;
    }

    // A hosted account's screen, or a self-hosted one's (no e-mail, sign-out or deletion).
    SecurityScreen* open(bool hosted, bool withDisconnect = true) {
        // The kit test rebuilds the expected kit from the same 32 bytes and e-mail, so a change
        // here has to be made there too.
        SecurityScreen::Options o{
            .masterKey = crypto::SecretBytes(QByteArray(32, '\x07')),
            .email = kEmail,
            .changePassphrase = [this](QString p) -> QCoro::Task<void> { return record("passphrase", p); },
            .navigator = &navigator,
            .kit = {.timers = &time, .help = {.urlFor = [](const QString& k) { return k; }}},
            .onClose = [this] { ++closes; }};
        // Leaving these three callbacks unset is what makes an account self-hosted for the screen:
        // it then creates no rows for them.
        if (hosted) {
            o.changeEmail = [this](QString e) -> QCoro::Task<void> { return record("email", e); };
            o.signOutEverywhere = [this]() -> QCoro::Task<void> { return record("signOut", {}); };
            o.deleteAccount = [this]() -> QCoro::Task<void> { return record("delete", {}); };
        }
        // Without this callback, signing out everywhere does not go on to offer a disconnect.
        if (withDisconnect) o.onDisconnect = [this] { calls << QStringLiteral("disconnect"); };
        auto* screen = new SecurityScreen(std::move(o));
        navigator.pushPage(screen);
        return screen;
    }
    QCoro::Task<void> record(const char* name, QString arg) {
        calls << QString::fromLatin1(name) + (arg.isNull() ? QString() : u':' + arg);
        co_await time.sleep(std::chrono::milliseconds(10));
        if (!failWith.isEmpty()) throw std::runtime_error(failWith.toStdString());
    }
    // Lets the callbacks answer, whenever their wait began.
    void finish() {
        // Clock time that passes before a callback starts its 10 ms wait does not count towards
        // it. Each round first runs events, which may start a wait, then advances by 10 ms;
        // several rounds cover callbacks that start late, and the last processEvents delivers what
        // the final advance woke.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            time.advance(10);
        }
        QCoreApplication::processEvents();
    }
    void typePassphrase(SecurityScreen* screen, const QString& first, const QString& repeat) {
        test::child<VaultPassphraseField>(screen, "securityNewPassphrase")->setText(first);
        test::child<QLineEdit>(screen, "securityRepeat")->setText(repeat);
    }

    // The order of these members matters: navigator is built on window, so window comes first, and
    // time is declared before both so that it outlives them.
    ManualTime time;
    QWidget window;
    app::ShellNavigator navigator{&window};
    QStringList calls;
    QString failWith;
    int closes = 0;
};

TEST_F(SecurityScreenTest, ASelfHostedBindingShowsTheKitAndThePassphraseAlone) {
    auto* self = open(false);
    EXPECT_TRUE(shown(self, "securityKit"));
    EXPECT_TRUE(shown(self, "securityPassphrase"));
    // Looks the row up directly because child() would fail the test on a missing one, and missing
    // is what is expected here.
    for (const char* row : {"securityEmail", "securitySignOut", "securityDelete"})
        EXPECT_EQ(self->findChild<QWidget*>(QString::fromLatin1(row)), nullptr) << row;
    delete navigator.top();
    auto* hosted = open(true);
    for (const char* row : {"securityEmail", "securitySignOut", "securityDelete"})
        EXPECT_TRUE(shown(hosted, row)) << row;
}

TEST_F(SecurityScreenTest, ThePassphraseIsComparedExactlyAndPassedAsTyped) {
    auto* screen = open(false);
    EXPECT_FALSE(shown(screen, "securityChangePassphrase"));
    test::child<DrillRow>(screen, "securityPassphrase")->tap();
    ASSERT_TRUE(shown(screen, "securityChangePassphrase"));

    press(screen, "securityChangePassphrase");
    EXPECT_FALSE(shown(screen, "securityError")) << "an empty passphrase is ignored without a word";
    // The two entries differ in their outer blanks alone, so a comparison that trimmed them would
    // wrongly accept the pair.
    typePassphrase(screen, QStringLiteral(" tide pool "), QStringLiteral("tide pool"));
    press(screen, "securityChangePassphrase");
    EXPECT_EQ(text(screen, "securityError"), QStringLiteral("Passphrases don't match."));

    failWith = QStringLiteral("The server refused the new passphrase.");
    typePassphrase(screen, QStringLiteral(" tide pool "), QStringLiteral(" tide pool "));
    press(screen, "securityChangePassphrase");
    // The callback is still in its wait, and the button has no handler meanwhile, so a second
    // press cannot start another change.
    EXPECT_FALSE(enabled(screen, "securityChangePassphrase"));
    finish();
    EXPECT_EQ(text(screen, "securityError"), QStringLiteral("The server refused the new passphrase."));
    EXPECT_EQ(test::child<QLineEdit>(screen, "securityRepeat")->text(), QStringLiteral(" tide pool ")) << "kept";

    failWith.clear();
    // Nothing is typed again: the fields kept their text after the refusal, so this press retries
    // with the same passphrase.
    press(screen, "securityChangePassphrase");
    finish();
    // Two entries, for the refused and the accepted attempt. The empty and the mismatched one did
    // not reach the callback, and the outer blanks arrive unchanged.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("passphrase: tide pool "), QStringLiteral("passphrase: tide pool ")}));
    EXPECT_EQ(text(screen, "securityInfo"), QStringLiteral("Passphrase changed."));
    EXPECT_FALSE(shown(screen, "securityError"));
    EXPECT_FALSE(shown(screen, "securityChangePassphrase")) << "the section closed";
    EXPECT_TRUE(test::child<QLineEdit>(screen, "securityRepeat")->text().isEmpty());
}

TEST_F(SecurityScreenTest, TheNewEmailIsTrimmedAndMustDifferFromTheAccountsOwn) {
    auto* screen = open(true);
    test::child<DrillRow>(screen, "securityEmail")->tap();
    auto* field = test::child<QLineEdit>(screen, "securityNewEmail");
    const struct {
        const char* typed;
        const char* error;
    } refused[] = {{"   ", "Enter the new email address."}, {"  ada@EXAMPLE.com ", "That is already your email."}};
    for (const auto& r : refused) {
        field->setText(QString::fromLatin1(r.typed));
        press(screen, "securitySendEmail");
        EXPECT_EQ(text(screen, "securityError"), QString::fromLatin1(r.error)) << r.typed;
    }
    field->setText(QStringLiteral("  ada@new.example  "));
    press(screen, "securitySendEmail");
    finish();
    // A single entry also proves that the two refused inputs sent nothing.
    EXPECT_EQ(calls, QStringList{QStringLiteral("email:ada@new.example")});
    EXPECT_EQ(text(screen, "securityInfo"), QStringLiteral("Confirmation links sent to your current and new address. "
                                                           "The change takes effect once you open both."));
}

TEST_F(SecurityScreenTest, DeletingTheAccountNeedsTheTypedEmailThenDisconnectsAndCloses) {
    auto* screen = open(true);
    test::child<DrillRow>(screen, "securityDelete")->tap();
    QWidget* dialog = navigator.top();
    ASSERT_EQ(dialog->objectName(), QStringLiteral("deleteAccountDialog"));
    EXPECT_FALSE(enabled(dialog, "deleteConfirm"));
    test::child<QLineEdit>(dialog, "deleteConfirmInput")->setText(QStringLiteral("ada@example.co"));
    EXPECT_FALSE(enabled(dialog, "deleteConfirm"));
    test::child<QLineEdit>(dialog, "deleteConfirmInput")->setText(QStringLiteral(" ADA@example.COM "));
    EXPECT_TRUE(enabled(dialog, "deleteConfirm"));

    // A failed deletion keeps the screen and disconnects nothing.
    failWith = QStringLiteral("Could not delete the account.");
    press(dialog, "deleteConfirm");
    // The dialog's answer reaches the screen through the event loop, so the call is awaited before
    // finish() moves the clock.
    ASSERT_SOON_EQ(calls, QStringList{QStringLiteral("delete")});
    finish();
    EXPECT_EQ(text(screen, "securityError"), QStringLiteral("Could not delete the account."));
    EXPECT_EQ(closes, 0);

    failWith.clear();
    test::child<DrillRow>(screen, "securityDelete")->tap();
    // Asks the navigator for the dialog again, since tapping the row opened a new one and the
    // pointer from the first attempt no longer applies.
    test::child<QLineEdit>(navigator.top(), "deleteConfirmInput")->setText(kEmail);
    press(navigator.top(), "deleteConfirm");
    // Two calls at this point are the failed and the repeated deletion. The disconnect follows
    // once the second has succeeded, which is why it is checked after finish().
    ASSERT_SOON_EQ(calls.size(), 2);
    finish();
    EXPECT_EQ(calls.last(), QStringLiteral("disconnect"));
    EXPECT_EQ(closes, 1);
}

TEST_F(SecurityScreenTest, SigningOutEverywhereOffersToDisconnectThisDevice) {
    // The outcome depends on the second dialog. "Not now" keeps the screen open with the warning
    // about losing sync, "Disconnect" runs the callback and closes the screen, and without a
    // disconnect callback there is no second dialog and the screen stays open.
    const struct {
        bool withDisconnect;
        const char* answer; // the second dialog's button, when there is one
        const char* info;
        bool closed;
    } cases[] = {
        {true, "confirmCancel",
         "This device will lose sync within about an hour. Disconnect and sign in again when ready.", false},
        {true, "confirmConfirm", "Signed out on all devices.", true},
        {false, nullptr, "Signed out on all devices.", false},
    };
    for (const auto& c : cases) {
        calls.clear();
        closes = 0;
        while (QWidget* top = navigator.top())
            delete top;
        auto* screen = open(true, c.withDisconnect);
        test::child<DrillRow>(screen, "securitySignOut")->tap();
        ASSERT_EQ(text(navigator.top(), "confirmConfirm"), QStringLiteral("Sign out all"));
        press(navigator.top(), "confirmConfirm");
        finish();
        if (c.answer) {
            // The first dialog is gone by now, so a top page other than the screen means the
            // second one has opened.
            ASSERT_SOON(navigator.top() != screen);
            ASSERT_EQ(text(navigator.top(), "confirmConfirm"), QStringLiteral("Disconnect"));
            EXPECT_EQ(text(navigator.top(), "confirmCancel"), QStringLiteral("Not now"));
            press(navigator.top(), c.answer);
            QCoreApplication::processEvents();
        } else {
            ASSERT_SOON(shown(screen, "securityInfo"));
            EXPECT_EQ(navigator.top(), screen) << "no second dialog";
        }
        EXPECT_EQ(closes, c.closed ? 1 : 0) << c.info;
        // A closed screen is not read any more; in that row the sentence just labels a failed
        // check.
        if (!c.closed) {
            EXPECT_EQ(text(screen, "securityInfo"), QString::fromLatin1(c.info));
        }
        EXPECT_EQ(calls.contains(QStringLiteral("disconnect")), c.closed);
    }
}

TEST_F(SecurityScreenTest, TheKitRowShowsTheKitOfTheMasterKeyAsAViewer) {
    auto* screen = open(true);
    test::child<DrillRow>(screen, "securityKit")->tap();
    QWidget* kit = navigator.top();
    ASSERT_EQ(kit->objectName(), QStringLiteral("recoveryKitScreen"));
    EXPECT_EQ(text(kit, "kitText"), crypto::RecoveryKit::fromMk(crypto::SecretBytes(QByteArray(32, '\x07')), kEmail));
    EXPECT_TRUE(enabled(kit, "kitContinue"));
    press(kit, "kitContinue");
    // Closing the kit uncovers the security screen, which must be the same page as before and not
    // a new one.
    ASSERT_SOON_EQ(navigator.top(), static_cast<QWidget*>(screen));
}

} // namespace
} // namespace tesra::ui
