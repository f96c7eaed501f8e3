/*
 * Plays out the hand-over of a vault key from a signed-in desktop to a new one, with the sending
 * screen and the receiving flow both talking to one fake relay. The typed code travels from the
 * screen to the flow, then the check code is answered on both sides, and the fixture's calls,
 * pairedKeys, notices and screenClosed tell what reached the shell. Relay waits end when a test
 * advances the manual clock, while pump and ASSERT_SOON_EQ let real events run until a condition
 * holds. A request therefore has to be seen at the server before the clock is moved past its wait.
 */
#include "ui/onboarding/add_device_screen.h"

#include "crypto/secure_random.h"
#include "data/account/pairing/new_device_pairing.h"
#include "data/account/pairing/pairing_errors.h"
#include "ui/onboarding/onboarding_fixture.h"

namespace tesra::ui {
namespace {

using Phase = AddDeviceScreen::Phase;
using fake::Fault;
using fake::FaultKind;
using test::kEmail;
using test::press;
using test::shown;
using test::text;

const QString kTimedOut = QStringLiteral("No device connected in time. The code is only live for about two minutes.");

// The add-device screen of one desktop against the first-run flow of another, both on the fake relay.
class AddDeviceScreenTest : public test::OnboardingFixture {
protected:
    // Drawn anew for each test, since the framework builds a fresh fixture object every time. A
    // received key that equals it can therefore only have come from the screen opened with it.
    crypto::SecretBytes key = crypto::SecureRandom::secretBytes(32);

    // The screen shows its code; the flow, signed in to the account, has it typed and waits at the check code.
    void pairUpToTheCheckCode() {
        // The screen opens first because its typed code exists only once it is waiting, and the
        // flow needs that code further down.
        openAddDevice(key, userId);
        ASSERT_TRUE(pump([&] { return screen->phase() == Phase::waiting; }));
        open();
        signIn();
        // The chooser appears only for an account that already has a vault, so callers run
        // withVaultOf first. Without a vault the flow would go to the page that creates one.
        ASSERT_SOON_EQ(flow->step(), DesktopStep::chooser);
        press(flow, "doorPair");
        // Lower case: the code is passed as typed and parsing forgives it.
        type("flowPairCode", screen->typedCode()->toLower());
        press(flow, "flowPrimary");
        // The two sides get here through separate relay answers, so both are awaited. Waiting for
        // one alone would let a test press a button the other side does not show yet.
        ASSERT_TRUE(pump([&] { return flow->step() == DesktopStep::sas && screen->phase() == Phase::confirm; }));
    }
    // The new device's side without a screen: it answers the code and waits for the key.
    std::unique_ptr<account::NewDevicePairing> answerCode() {
        // The code is dereferenced at once, so the screen must be waiting and must have been
        // opened with a user id. A screen without an account has no typed code.
        auto fresh = tesra::test::await(account::NewDevicePairing::fromCode(
            service(QStringLiteral("dev-new"))->relayWith([]() -> QCoro::Task<std::optional<QString>> {
                std::optional<QString> token = QString::fromLatin1(fake::FakeAccountServer::kToken);
                co_return token;
            }),
            *screen->typedCode(), userId));
        return fresh;
    }
    // Under a hanging poll, each code the screen shows leads to one poll, so this count tells how
    // many codes have gone out.
    [[nodiscard]] int polls() const { return countOf(QStringLiteral("GET /pair/poll")); }
};

TEST_F(AddDeviceScreenTest, BothDevicesShowTheSameCheckCodeAndApprovalHandsOverTheExactKey) {
    withVaultOf(key);
    pairUpToTheCheckCode();
    // Both optionals are checked before they are dereferenced, so a missing code fails the test
    // instead of crashing it.
    ASSERT_TRUE(screen->checkCode() && flow->checkCode());
    EXPECT_EQ(*flow->checkCode(), *screen->checkCode());
    EXPECT_EQ(screen->checkCode()->size(), 4);
    EXPECT_EQ(text(flow, "flowCheckCode"), *flow->checkCode());
    EXPECT_EQ(text(screen, "addDeviceCheckCode"), *screen->checkCode());

    press(flow, "flowPrimary"); // "The codes match"
    EXPECT_TRUE(shown(flow, "flowWaiting"));
    EXPECT_FALSE(shown(flow, "flowPrimary")) << "no second answer while the key is awaited";
    EXPECT_FALSE(test::enabled(flow, "flowBack"));
    press(screen, "addDeviceApprove");
    // The shell's connect and the screen's last phase are reached on different devices in no fixed
    // order, so the wait covers both.
    ASSERT_TRUE(pump([&] { return calls.size() == 1 && screen->phase() == Phase::done; }));
    EXPECT_EQ(calls.first(), QStringLiteral("paired ") + kEmail);
    ASSERT_EQ(pairedKeys.size(), 1);
    EXPECT_EQ(pairedKeys.first(), key);
    EXPECT_FALSE(flow->busy());
    EXPECT_FALSE(flow->error());

    press(screen, "addDeviceDone");
    EXPECT_EQ(screenClosed, 1);
    EXPECT_TRUE(notices.isEmpty());
}

// The key came and opened the vault, but the shell could not bind it: its sentence shows on the check-code step
// with both answers offered again, and "The codes match" hands the same key over again at once, without waiting
// on the relay for a key the other device sent only once.
TEST_F(AddDeviceScreenTest, AFailedHandOffIsTriedAgainAtOnceWithTheKeyAlreadyReceived) {
    withVaultOf(key);
    pairUpToTheCheckCode();
    // A sentence here makes the shell's connect fail with it, and an empty optional makes it
    // succeed. It is set before either side answers, so the first hand-off already meets it.
    connectAnswer = QStringLiteral("Could not save the key on this computer.");
    press(flow, "flowPrimary");
    press(screen, "addDeviceApprove");
    // The call is counted before its answer has been dealt with. Waiting for the flow to leave its
    // busy state as well makes sure the error below is already in place.
    ASSERT_TRUE(pump([&] { return calls.size() == 1 && !flow->busy(); }));
    EXPECT_EQ(flow->step(), DesktopStep::sas);
    EXPECT_EQ(flow->error(), connectAnswer);
    EXPECT_TRUE(shown(flow, "flowPrimary"));
    EXPECT_TRUE(shown(flow, "flowNoMatch"));

    // Counted after the first hand-off, because receiving the key needed claims of its own. What
    // matters is that the number stays the same through the second attempt.
    const int claims = countOf(QStringLiteral("GET /pair/claim"));
    connectAnswer.reset();
    press(flow, "flowPrimary");
    ASSERT_SOON_EQ(calls.size(), 2);
    ASSERT_EQ(pairedKeys.size(), 2);
    EXPECT_EQ(pairedKeys.last(), key);
    EXPECT_EQ(countOf(QStringLiteral("GET /pair/claim")), claims) << "nothing more asked of the relay";
    EXPECT_FALSE(flow->busy());
    EXPECT_FALSE(flow->error());
}

TEST_F(AddDeviceScreenTest, CodesThatDifferAreRefusedOnBothSidesAndNothingIsShared) {
    withVaultOf(key);
    pairUpToTheCheckCode();
    // The refusal takes effect on the flow at once, without a relay answer, so nothing is pumped
    // before the checks. The screen is still open afterwards and has to be refused by itself.
    press(flow, "flowNoMatch");
    EXPECT_EQ(flow->step(), DesktopStep::chooser);
    EXPECT_EQ(flow->error(), QStringLiteral("Pairing canceled. If the codes keep differing, someone may be interfering "
                                            "with your connection. Try again on a network you trust."));
    EXPECT_FALSE(flow->pairingOpen());

    press(screen, "addDeviceReject");
    EXPECT_EQ(screenClosed, 1);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Pairing canceled. Nothing was shared.")});
    EXPECT_FALSE(screen->pairingOpen());
    EXPECT_TRUE(pairedKeys.isEmpty());

    // The next "Use another device" starts from an empty pairing.
    press(flow, "doorPair");
    EXPECT_EQ(flow->step(), DesktopStep::pairCode);
    EXPECT_FALSE(flow->pairingOpen());
}

TEST_F(AddDeviceScreenTest, AKeyThatDoesNotOpenTheAccountShowsOnlyItsSentence) {
    // The vault is made with another random key than the one the screen will send, so the
    // hand-over works as such and the received key then fails to open the account.
    withVaultOf(crypto::SecureRandom::secretBytes(32));
    pairUpToTheCheckCode();
    press(flow, "flowPrimary");
    press(screen, "addDeviceApprove");
    ASSERT_TRUE(pump([&] { return flow->step() == DesktopStep::chooser; }));
    EXPECT_EQ(flow->error(), account::PairedKeyMismatch().text()) << "without the request to start again";
    // The mismatch is found before the shell's connect is asked, so no call is recorded.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(flow->pairingOpen());
}

TEST_F(AddDeviceScreenTest, AKeyThatNeverComesEndsThePairingWithTheRequestToStartAgain) {
    withVaultOf(key);
    pairUpToTheCheckCode();
    // With -1 the fault outlasts a single request, which the test of the expired codes relies on
    // for a whole series of polls.
    server.addFault(QStringLiteral("GET /pair/claim"), Fault{.kind = FaultKind::hang}, -1);
    press(flow, "flowPrimary");
    // The claim must have arrived before the clock moves. If time were advanced first, the wait
    // would start afterwards and never run out.
    ASSERT_SOON_EQ(countOf(QStringLiteral("GET /pair/claim")), 1);
    time.advance(account::HttpRelay::kSlotWait.count());
    ASSERT_SOON_EQ(flow->step(), DesktopStep::chooser);
    EXPECT_EQ(flow->error(), QStringLiteral("Pairing timed out. The code is only live for about two minutes. Start "
                                            "again: choose Add a device on your other device, then enter the new "
                                            "code."));
    EXPECT_FALSE(flow->busy());
    EXPECT_FALSE(flow->pairingOpen());
}

TEST_F(AddDeviceScreenTest, ClosingEitherSideLeavesNoPairingOpen) {
    withVaultOf(key);
    pairUpToTheCheckCode();
    flow->close();
    EXPECT_FALSE(flow->pairingOpen());
    screen->close();
    EXPECT_FALSE(screen->pairingOpen());
    EXPECT_EQ(screenClosed, 1);
    EXPECT_TRUE(notices.isEmpty()) << "closing shows nothing";

    // A screen closed while its first request is in flight on a kept-alive connection ends quietly and sends
    // nothing more (its relay is aborted; the answer, let go only after the close, must not resume a finished
    // wait). The relay holds that answer, so the request has surely arrived when the screen closes: one written
    // late by the network thread would otherwise count as one sent after the close.
    delete screen;
    const QString offer = QStringLiteral("POST /pair/offer");
    // The first screen has already sent offers of its own, so the count is taken now and the new
    // screen's request is recognised as one more.
    const int offers = countOf(offer);
    server.addFault(offer, Fault{.kind = FaultKind::held});
    openAddDevice(key, userId);
    ASSERT_SOON_EQ(countOf(offer), offers + 1);
    ASSERT_EQ(screen->phase(), Phase::waiting);
    // Taken while the offer is still unanswered and before the close, so whatever the closed
    // screen sends later shows as a difference.
    const int requests = relayRequests();
    screen->close();
    EXPECT_FALSE(screen->pairingOpen());
    server.releaseHeld();
    // The real 50 ms let the released answer arrive, and the 5 seconds on the manual clock would
    // set off a retry or poll timer left behind. The last wait after the loop gives a request
    // started by the second round time to reach the server.
    for (int round = 0; round < 2; ++round) {
        QTest::qWait(50);
        time.advance(5'000);
    }
    QTest::qWait(50);
    const auto last = server.requests().constLast();
    EXPECT_EQ(relayRequests(), requests) << "last: " << (last.method + ' ' + last.path).toStdString();
}

TEST_F(AddDeviceScreenTest, EightExpiredCodesInARowEndTheSeriesAndTryAgainStartsANewOne) {
    server.addFault(QStringLiteral("GET /pair/poll"), Fault{.kind = FaultKind::hang}, -1);
    openAddDevice(key, userId);
    QStringList codes;
    // One pass for the first code and one for each replacement. In the first pass there is 1 poll
    // and remints() is 0, in the second 2 polls and 1, and after the last pass the screen gives up
    // instead of minting again.
    for (int expired = 0; expired < 1 + AddDeviceScreen::kMaxRemints; ++expired) {
        ASSERT_SOON_EQ(polls(), expired + 1);
        ASSERT_EQ(screen->phase(), Phase::waiting);
        EXPECT_EQ(screen->remints(), expired);
        codes << *screen->typedCode();
        time.advance(account::HttpRelay::kSlotWait.count());
    }
    ASSERT_SOON_EQ(screen->phase(), Phase::error);
    EXPECT_EQ(screen->error(), kTimedOut);
    EXPECT_EQ(text(screen, "addDeviceError"), kTimedOut);
    // If two codes were equal the list would shrink here, so the full size afterwards proves that
    // all of them differ.
    codes.removeDuplicates();
    EXPECT_EQ(codes.size(), 1 + AddDeviceScreen::kMaxRemints) << "each code is fresh";
    EXPECT_FALSE(screen->pairingOpen());

    press(screen, "addDeviceRetry");
    // The series made 1 + kMaxRemints polls, and the new one adds its first.
    ASSERT_SOON_EQ(polls(), 2 + AddDeviceScreen::kMaxRemints);
    EXPECT_EQ(screen->phase(), Phase::waiting);
    EXPECT_EQ(screen->remints(), 0);
    EXPECT_FALSE(codes.contains(*screen->typedCode()));
}

TEST_F(AddDeviceScreenTest, WithoutAnAccountThereIsOnlyAQrCode) {
    openAddDevice(key, std::nullopt);
    ASSERT_TRUE(pump([&] { return screen->phase() == Phase::waiting; }));
    EXPECT_FALSE(screen->typedCode());
    EXPECT_FALSE(shown(screen, "addDeviceCode"));
    EXPECT_FALSE(shown(screen, "addDeviceOr"));
    EXPECT_EQ(text(screen, "addDeviceHint"),
              QStringLiteral("On the new device: open Tesra, choose Add this device, then Scan a QR."));
    EXPECT_EQ(text(screen, "addDeviceWaiting"), QStringLiteral("Waiting for the other device\u2026"));
    ASSERT_TRUE(screen->qrText());
    EXPECT_FALSE(screen->qrText()->startsWith(QStringLiteral("https://"))) << "the pairing's own text";
    EXPECT_EQ(countOf(QStringLiteral("POST /pair/start")), 1) << "a version 1 pairing asks the relay for its id";

    delete screen;
    openAddDevice(key, userId);
    ASSERT_TRUE(pump([&] { return screen->phase() == Phase::waiting; }));
    ASSERT_TRUE(screen->qrText() && screen->typedCode());
    EXPECT_TRUE(screen->qrText()->startsWith(QStringLiteral("https://tesra.test/pair#")));
    // The e-mail address travels in the link percent-encoded, with %40 for the @ sign.
    EXPECT_TRUE(screen->qrText()->endsWith(QStringLiteral("&e=ada%40example.com")));
    EXPECT_EQ(text(screen, "addDeviceCode"), *screen->typedCode());
    EXPECT_TRUE(shown(screen, "addDeviceOr"));
    EXPECT_EQ(
        text(screen, "addDeviceWaiting"),
        QStringLiteral("Waiting for the other device\u2026 The code refreshes itself while this window is open."));
}

TEST_F(AddDeviceScreenTest, AFailedDeliveryShowsItsTextUnchangedAndTryAgainStartsOver) {
    openAddDevice(key, userId);
    ASSERT_TRUE(pump([&] { return screen->phase() == Phase::waiting; }));
    const QString firstCode = *screen->typedCode();
    // Declared before the pending handshake and so destroyed after it, which keeps the pairing
    // alive for as long as its handshake can still run.
    std::unique_ptr<account::NewDevicePairing> fresh = answerCode();
    tesra::test::Pending<QString> sas(fresh->handshake());
    ASSERT_TRUE(pump([&] { return sas.done() && screen->phase() == Phase::confirm; }));
    EXPECT_EQ(text(screen, "addDeviceCheckCode"), *sas.value());

    // Added only now, because offers on this same path had to succeed for the check code to
    // appear. The next one is the delivery of the key.
    server.addFault(QStringLiteral("POST /pair/offer"), Fault{.status = 500});
    press(screen, "addDeviceApprove");
    // Checked without pumping: the phase changes within the press itself, and the approve button
    // is gone from the widget tree, so a second press cannot send the key twice.
    EXPECT_EQ(screen->phase(), Phase::delivering);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("addDeviceSpinner")), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("addDeviceApprove")), nullptr);
    ASSERT_SOON_EQ(screen->phase(), Phase::error);
    EXPECT_EQ(screen->error(), account::PairingHttpError(500).text());
    press(screen, "addDeviceRetry");
    ASSERT_TRUE(pump([&] { return screen->phase() == Phase::waiting; }));
    EXPECT_NE(*screen->typedCode(), firstCode);
}

} // namespace
} // namespace tesra::ui
