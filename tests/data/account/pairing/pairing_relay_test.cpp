/*
 * Drives both ends of a device pairing over HttpRelay against a fake account server, under a clock
 * that moves when a test says so. Sealed messages pass through named slots on the server: the new
 * device reads "tp", the trusted one waits on "np", and the master key travels in "mk". The
 * fixture starts both handshakes together and pumps the clock from poll to poll; tests about hung
 * requests leave the pump aside and advance the clock by hand. Besides the good paths for a typed
 * code and a QR text, the tests cover refused codes, bad peer keys, timeouts, odd statuses and
 * cancelling.
 */
#include "data/account/pairing/http_relay.h"
#include "data/account/pairing/new_device_pairing.h"
#include "data/account/pairing/pairing_code.h"
#include "data/account/pairing/pairing_crypto.h"
#include "data/account/pairing/pairing_errors.h"
#include "data/account/pairing/trusted_device_pairing.h"

#include "crypto/crockford.h"

#include "data/account/account_fixture.h"
#include "data/account/pairing/relay_pump.h"

namespace tesra::account {
namespace {

using fake::FakeAccountServer;
using fake::Fault;
using fake::FaultKind;
using test::Pending;
using test::waitUntil;

const QString kAccountId = QStringLiteral("user-7f3a");

class PairingRelayTest : public test::AccountFixture {
protected:
    // Each side gets a relay of its own with its own device name, which goes out in the
    // x-tesra-device header. The same manual clock is passed for both time arguments, so neither
    // waits nor deadlines depend on real time.
    std::shared_ptr<HttpRelay> relay(const QString& device) {
        return std::make_shared<HttpRelay>(
            network, time, time, server.baseUrl(),
            []() -> QCoro::Task<std::optional<QString>> {
                std::optional<QString> token = QString::fromLatin1(FakeAccountServer::kToken);
                co_return token;
            },
            device);
    }

    template <typename Pred>
    [[nodiscard]] bool pump(Pred done) {
        return test::pumpPolls(time, done);
    }

    // Pumps the clock until the task ends and rethrows what it threw. It suits tasks that can
    // finish alone; two that wait for each other must both be started before pumping, as handshake
    // does.
    template <typename T>
    T run(QCoro::Task<T>&& task) {
        Pending<T> pending(std::move(task));
        EXPECT_TRUE(pump([&] { return pending.done(); }));
        if (pending.error()) std::rethrow_exception(pending.error());
        return pending.take();
    }
    // Wraps the task so that it has a value to wait for, then uses the overload above.
    void run(QCoro::Task<void>&& task) { (void)run(test::finished(std::move(task))); }

    struct Pair {
        std::unique_ptr<TrustedDevicePairing> trusted;
        std::unique_ptr<NewDevicePairing> fresh;
    };
    // The trusted side comes first because the new side is built from the code it shows.
    // Afterwards both hold the same pairing id and channel key, but no request for a peer key has
    // been made yet.
    Pair codePair(const crypto::SecretBytes& masterKey) {
        Pair pair;
        pair.trusted =
            run(TrustedDevicePairing::displayWithCode(relay(QStringLiteral("dev-a")), masterKey, kAccountId));
        pair.fresh = run(NewDevicePairing::fromCode(relay(QStringLiteral("dev-b")), pair.trusted->code(), kAccountId));
        return pair;
    }
    // Both handshakes at once; answers the two comparison codes.
    std::pair<QString, QString> handshake(Pair& pair) {
        // Both must be under way before the first pump, since neither can finish without the key
        // the other one posts.
        Pending<QString> trusted(pair.trusted->handshake());
        Pending<QString> fresh(pair.fresh->handshake());
        EXPECT_TRUE(pump([&] { return trusted.done() && fresh.done(); }));
        // Errors are looked at before the values, because a failed task has no value to
        // dereference below.
        if (trusted.error()) std::rethrow_exception(trusted.error());
        if (fresh.error()) std::rethrow_exception(fresh.error());
        return {*trusted.value(), *fresh.value()};
    }

    // What a failed task threw, as text.
    template <typename T>
    QString failureText(Pending<T>& pending) {
        EXPECT_TRUE(pump([&] { return pending.done(); }));
        try {
            // Rethrowing is how the stored exception's text is reached. An exception not derived
            // from std::exception would pass through and fail the test.
            if (pending.error()) std::rethrow_exception(pending.error());
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        // A task that unexpectedly succeeds answers this text, so the caller's comparison fails
        // with a readable message.
        return QStringLiteral("(no failure)");
    }

    // Nothing the server saw holds the master key or a channel key.
    void expectServerSawNoKey(const QList<crypto::SecretBytes>& keys) {
        for (const FakeAccountServer::Recorded& request : server.requests()) {
            for (const crypto::SecretBytes& key : keys) {
                // The same bytes are looked for in the forms a request could carry: Base64 as in
                // the master key message, Crockford text as in the QR text, and hex in the path.
                const QByteArray raw = key.exposeCopy();
                EXPECT_FALSE(request.body.contains(raw.toBase64()));
                EXPECT_FALSE(request.body.contains(crypto::Crockford::encode(raw).toLatin1()));
                EXPECT_FALSE(request.path.contains(raw.toHex()));
            }
        }
    }
};

// A key that has become empty does not count as zeroed. The tests want the full length still
// there, with its bytes overwritten.
bool allZero(const crypto::SecretBytes& key) {
    return !key.isEmpty() && key.exposeCopy() == QByteArray(key.size(), '\0');
}

TEST_F(PairingRelayTest, TypedCodePairingShowsOneCodeAndDeliversTheKey) {
    // Any 32 random bytes will do as a master key here, so the generator for channel keys is
    // borrowed.
    const crypto::SecretBytes masterKey = PairingCrypto::randomChannelKey();
    Pair pair = codePair(masterKey);
    EXPECT_EQ(pair.trusted->pairingId(), pair.fresh->pairingId());
    EXPECT_TRUE(pair.trusted->qrText().startsWith(QStringLiteral("tesra-pair:v2:") + pair.trusted->pairingId()));
    EXPECT_EQ(countOf(QStringLiteral("POST /pair/start")), 0) << "a typed code needs no allocation";
    // Kept now for the check at the end that no request carried it.
    const crypto::SecretBytes channelKey = pair.trusted->channelKey();

    const auto [trustedSas, freshSas] = handshake(pair);
    EXPECT_EQ(trustedSas, freshSas);
    EXPECT_EQ(trustedSas.size(), 4);

    // The new device is already claiming when the key is delivered, and pumping the delivery moves
    // both along.
    Pending<crypto::SecretBytes> received(pair.fresh->receiveMk());
    run(pair.trusted->approveAndDeliver());
    ASSERT_TRUE(pump([&] { return received.done(); }));
    ASSERT_TRUE(received.value()) << failureText(received).toStdString();
    EXPECT_EQ(*received.value(), masterKey);

    // The key was claimed, so the slot is empty again; every relay request names its device.
    EXPECT_GE(countOf(QStringLiteral("GET /pair/claim")), 1);
    for (const auto& request : server.requestsMatching(QStringLiteral("\\w+ /pair/.*"))) {
        EXPECT_TRUE(request.headers.value("x-tesra-device").startsWith("dev-"));
        EXPECT_EQ(request.headers.value("authorization"), QByteArray("Bearer ") + FakeAccountServer::kToken);
    }
    expectServerSawNoKey({masterKey, channelKey, *pair.trusted->agreedKey()});
}

TEST_F(PairingRelayTest, QrPairingAllocatesAnIdAndAScannerReceivesTheKey) {
    const crypto::SecretBytes masterKey = PairingCrypto::randomChannelKey();
    auto trusted = run(TrustedDevicePairing::display(relay(QStringLiteral("dev-a")), masterKey));
    // Without a typed code there is nothing to derive the id from, so the server allocates one.
    EXPECT_EQ(countOf(QStringLiteral("POST /pair/start")), 1);
    try {
        (void)trusted->code();
        ADD_FAILURE() << "a QR pairing has no typed code";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "this session has no typed code");
    }

    // The scanning device reads the id and the channel key from the QR text.
    const QStringList fields = trusted->qrText().split(u':');
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0] + u':' + fields[1], QStringLiteral("tesra-pair:v1"));
    EXPECT_EQ(fields[2], trusted->pairingId());
    // The phone is played by the shared pairing functions on a bare state, as NewDevicePairing is
    // built from a typed code in these tests. Passing false to pairingHandshake below selects the
    // part opposite the trusted device.
    auto scanner = std::make_shared<PairingState>();
    scanner->relay = relay(QStringLiteral("phone"));
    scanner->pairingId = fields[2];
    scanner->channelKey = crypto::SecretBytes(crypto::Crockford::decode(fields[3]));

    Pending<QString> trustedSas(trusted->handshake());
    Pending<QString> scannerSas(pairingHandshake(scanner, false));
    ASSERT_TRUE(pump([&] { return trustedSas.done() && scannerSas.done(); }));
    ASSERT_TRUE(trustedSas.value() && scannerSas.value());
    EXPECT_EQ(*trustedSas.value(), *scannerSas.value());

    // This time the key is delivered before the scanner asks for it, so it has to wait in its slot
    // on the server.
    run(trusted->approveAndDeliver());
    const QByteArray sealed = run(waitForSlot(
        scanner->relay, scanner->pairingId, QStringLiteral("mk"), [] { return false; }, true));
    // The handshake has stored the agreed key in the state. The master key is sealed under that
    // one, not under the channel key from the QR text.
    const auto message = PairingCrypto::openMk(*scanner->ckey, scanner->pairingId, sealed);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->contains(masterKey.exposeCopy().toBase64()));
}

TEST_F(PairingRelayTest, TypedCodeOfAnotherAccountOrMistypedIsRefusedBeforeAnyRequest) {
    // This code is well formed and passes its own checks, so what refuses it is the account it was
    // minted for. The second code below is too short and fails on its format.
    const PairingCode code = PairingCode::mint(QStringLiteral("someone-else"));
    Pending<std::unique_ptr<NewDevicePairing>> other(
        NewDevicePairing::fromCode(relay(QStringLiteral("dev-b")), code.display(), kAccountId));
    EXPECT_TRUE(other.errorAs<PairingAccountMismatch>().has_value());
    Pending<std::unique_ptr<NewDevicePairing>> mistyped(
        NewDevicePairing::fromCode(relay(QStringLiteral("dev-b")), QStringLiteral("2ABC-DEF"), kAccountId));
    const auto error = mistyped.errorAs<PairingCodeException>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PairingCodeError::format);
    // Both refusals are decided on the device from the code and the account id alone.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(PairingRelayTest, PeerKeyThatDoesNotOpenFailsTheHandshake) {
    const crypto::SecretBytes masterKey = PairingCrypto::randomChannelKey();
    // The blob is built from the pair because some cases need its real id and channel key to fail
    // at the intended step and not sooner.
    struct Case {
        const char* name;
        std::function<QByteArray(const Pair&)> blob;
    };
    // The four cases stop at different steps: wrong key, altered bytes, one byte less than the 40
    // that nonce and tag take up, and a message that opens properly but holds an unusable key. The
    // error must be the same for them all.
    const Case cases[] = {
        {"sealed under another key",
         [](const Pair& p) {
             return PairingCrypto::sealPub(PairingCrypto::randomChannelKey(), p.fresh->pairingId(),
                                           PairingCrypto::newEphemeral().publicKey);
         }},
        {"tampered",
         [](const Pair& p) {
             QByteArray sealed = PairingCrypto::sealPub(p.fresh->channelKey(), p.fresh->pairingId(),
                                                        PairingCrypto::newEphemeral().publicKey);
             // Byte 40 lies inside the 72 bytes of a sealed public key, so the length stays right
             // and opening is what fails.
             sealed[40] = char(sealed[40] ^ 0x20);
             return sealed;
         }},
        {"39 bytes", [](const Pair&) { return QByteArray(39, 'x'); }},
        {"low-order point",
         [](const Pair& p) {
             // Sealed with the right key and id, so it opens. The failure comes later, when the
             // shared secret is computed.
             return PairingCrypto::sealPub(p.fresh->channelKey(), p.fresh->pairingId(), QByteArray(32, '\0'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair = codePair(masterKey);
        // "tp" is the slot the new device reads its peer's key from. Filling it before the
        // handshake starts means the forged message is the one it finds. Each case uses a new pair
        // and thus an untouched slot.
        run(relay(QStringLiteral("mallory"))->put(pair.fresh->pairingId(), QStringLiteral("tp"), c.blob(pair)));
        Pending<QString> fresh(pair.fresh->handshake());
        EXPECT_EQ(failureText(fresh), QStringLiteral("bad pubkey on channel"));
        EXPECT_TRUE(fresh.errorAs<PairingFormatError>().has_value());
    }
}

TEST_F(PairingRelayTest, KeyThatNeverComesTimesOutAfter110SecondsOfClaims) {
    Pair pair = codePair(PairingCrypto::randomChannelKey());
    (void)handshake(pair);
    // Drops the handshake's requests, so that the counts below cover the wait for the key alone.
    server.clearRequests();
    const qint64 started = time.nowMs();
    Pending<crypto::SecretBytes> received(pair.fresh->receiveMk());
    EXPECT_EQ(failureText(received), QStringLiteral("PairingTimeout(waiting for mk)"));
    // The clock advances in steps from sleep to sleep, so the end of the wait may overshoot 110
    // seconds but must not come before it.
    EXPECT_GE(time.nowMs() - started, 110'000);
    const auto claims = server.requestsMatching(QStringLiteral("GET /pair/claim"));
    // The upper limit shows that the wait sleeps between claims: 158 in 110 seconds is one in
    // about 0.7 seconds.
    EXPECT_LE(claims.size(), 158);
    EXPECT_EQ(claims.size(), server.requestCount()) << "the key is claimed, never polled";
    EXPECT_EQ(claims.first().queryValue(QStringLiteral("slot")), QStringLiteral("mk"));
}

TEST_F(PairingRelayTest, UnexpectedPollStatusEndsTheWaitAtOnce) {
    Pair pair = codePair(PairingCrypto::randomChannelKey());
    // 203 is a success status in HTTP, yet not one the poll expects. It must be neither taken for
    // an empty slot and retried nor read as a message.
    server.addFault(QStringLiteral("GET /pair/poll"), Fault{.kind = FaultKind::status, .status = 203});
    Pending<QString> trusted(pair.trusted->handshake());
    EXPECT_EQ(failureText(trusted), QStringLiteral("PairingHttpError(203)"));
    const auto error = trusted.errorAs<PairingHttpError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 203);
}

TEST_F(PairingRelayTest, CancelZeroesTheKeysAndEndsAHungPollAtOnce) {
    Pair pair = codePair(PairingCrypto::randomChannelKey());
    (void)handshake(pair);
    // After a handshake there are two keys to wipe, the channel key and the agreed one, and both
    // accessors still answer after the cancel.
    pair.trusted->cancel();
    EXPECT_TRUE(allZero(pair.trusted->channelKey()));
    EXPECT_TRUE(allZero(*pair.trusted->agreedKey()));
    Pending<test::Done> delivered(test::finished(pair.trusted->approveAndDeliver()));
    EXPECT_TRUE(delivered.errorAs<PairingCancelled>().has_value()) << "nothing is delivered after a cancel";

    Pair hung = codePair(PairingCrypto::randomChannelKey());
    // The first pair has polled as well, so the record is cleared for the wait below to count from
    // zero.
    server.clearRequests();
    server.addFault(QStringLiteral("GET /pair/poll"), Fault{.kind = FaultKind::hang});
    Pending<QString> waiting(hung.fresh->handshake());
    // The poll has to be in flight before the cancel, otherwise the test would cover a cancel
    // between polls. waitUntil processes events without moving the manual clock.
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("GET /pair/poll")) == 1; }));
    hung.fresh->cancel();
    ASSERT_TRUE(waiting.wait()) << "the poll in flight ends without time moving";
    EXPECT_EQ(failureText(waiting), QStringLiteral("PairingCancelled"));
    EXPECT_TRUE(allZero(hung.fresh->channelKey()));
}

TEST_F(PairingRelayTest, HungPollEndsAtTheWaitsDeadline) {
    Pair pair = codePair(PairingCrypto::randomChannelKey());
    // The hung poll gets no answer, so what ends it must be the wait's own limit.
    server.addFault(QStringLiteral("GET /pair/poll"), Fault{.kind = FaultKind::hang});
    Pending<QString> waiting(pair.trusted->handshake());
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("GET /pair/poll")) == 1; }));
    // One second short of the 110-second limit. Nothing has moved the clock since the wait began,
    // so 109,000 ms have passed exactly, and the wait must still be open once due timers have run.
    time.advance(109'000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(waiting.done());
    // Makes it 110,000 ms. The limit has to cut off the request in flight, since no answer will
    // return control to the polling loop.
    time.advance(1'000);
    ASSERT_TRUE(waiting.wait());
    EXPECT_EQ(failureText(waiting), QStringLiteral("PairingTimeout(waiting for np)"));
}

} // namespace
} // namespace tesra::account
