/*
 * Tests how a key received by pairing is judged against the account before it is accepted. The key
 * parameters are read first; a fingerprint in them decides, and without one the key is tried on
 * the account's first item. Each test arranges parameters, items or faults on the fake server, and
 * verify() turns the verdict into text to compare. The same key parameters also answer whether an
 * account has a vault, and the last test covers the relay clients the service makes.
 */
#include "data/account/onboarding/onboarding_service.h"

#include "crypto/base64.h"
#include "crypto/secure_random.h"
#include "crypto/tesra_crypto.h"
#include "data/account/pairing/http_relay.h"
#include "data/account/pairing/pairing_errors.h"

#include "data/account/account_fixture.h"

namespace tesra::account {
namespace {

using crypto::SecretBytes;
using crypto::TesraCrypto;
using fake::FakeAccountServer;
using fake::Fault;
using fake::FaultKind;

class OnboardingServiceTest : public test::AccountFixture {
protected:
    OnboardingService service{
        {.api = api, .network = network, .clock = time, .timers = time}, server.baseUrl(), QStringLiteral("device-1")};
    // Made by hand instead of by signing in. Its access token is the fake server's own kToken,
    // which the tests look for in the authorization header.
    SupabaseSession session{.accessToken = QString::fromLatin1(FakeAccountServer::kToken),
                            .refreshToken = QStringLiteral("r"),
                            .expiresAt = 0,
                            .userId = QStringLiteral("u1")};
    // key is the one being judged; otherKey plays the key of some other account. Both are 32
    // random bytes, so they do not coincide in practice.
    SecretBytes key = crypto::SecureRandom::secretBytes(32);
    SecretBytes otherKey = crypto::SecureRandom::secretBytes(32);

    // Without a fingerprint the account still has key parameters, and so a vault, only with no
    // mk_fp among them. Taking the vault away needs setKeyParams(std::nullopt) instead.
    void setFingerprint(const std::optional<QByteArray>& fingerprint) {
        json::Object params{{QStringLiteral("v"), 1}, {QStringLiteral("wrapped_mk"), QStringLiteral("AAAA")}};
        if (fingerprint) params.set(QStringLiteral("mk_fp"), crypto::toBase64(*fingerprint));
        server.withAccount([&](fake::FakeAccount& account) { account.setKeyParams(params); });
    }
    // Stores one item that opens with the given key only. The id handed to the sealing call and
    // the envelope's uid are the same, and have to be changed together.
    void putItemSealedWith(const SecretBytes& sealer) {
        const json::Object sealed = TesraCrypto::sealTesraPayloadSync(
            sealer, QStringLiteral("item-1"), json::Object{{QStringLiteral("content"), QStringLiteral("hello")}});
        json::Object envelope{{QStringLiteral("v"), 1},
                              {QStringLiteral("uid"), QStringLiteral("item-1")},
                              {QStringLiteral("created_at"), 100},
                              {QStringLiteral("updated_at"), 100},
                              {QStringLiteral("n"), sealed.value(QStringLiteral("n"))},
                              {QStringLiteral("ct"), sealed.value(QStringLiteral("ct"))}};
        server.withAccount([&](fake::FakeAccount& account) { account.putItem(envelope); });
    }
    QString verify() { return test::failureOf(service.verifyPairedMk(session, key)); }
};

// The text failureOf gives for a task that ends without throwing, so accepted and refused keys can
// share one comparison.
const QString kAccepted = QStringLiteral("(no failure)");
const QString kMismatch = PairedKeyMismatch().text();

TEST_F(OnboardingServiceTest, MatchingFingerprintDecidesWithoutReadingItems) {
    setFingerprint(TesraCrypto::mkFingerprint(key));
    putItemSealedWith(otherKey); // would fail the key if it were read
    EXPECT_EQ(verify(), kAccepted);
    EXPECT_EQ(countOf(QStringLiteral("GET /tesras")), 0);
    const auto sent = server.requestsMatching(QStringLiteral("GET /keyparams"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].headers.value("authorization"), QByteArray("Bearer ") + FakeAccountServer::kToken);
    EXPECT_EQ(sent[0].headers.value("x-tesra-device"), "device-1");
}

TEST_F(OnboardingServiceTest, FingerprintOfAnotherKeyOrLengthIsAMismatch) {
    // Another key's fingerprint, then the right one cut to seven bytes, then the right one with a
    // zero byte added. The last two agree with the right one as far as the shorter reaches, so a
    // comparison of that part alone would accept them.
    for (const QByteArray& fingerprint : {TesraCrypto::mkFingerprint(otherKey), TesraCrypto::mkFingerprint(key).left(7),
                                          TesraCrypto::mkFingerprint(key) + '\0'}) {
        setFingerprint(fingerprint);
        EXPECT_EQ(verify(), kMismatch) << fingerprint.size();
    }
}

// Without a fingerprint the account's first item decides, and only an account that answers with no item at all
// lets a key through unchecked.
TEST_F(OnboardingServiceTest, WithoutFingerprintTheFirstItemDecides) {
    struct Case {
        const char* name;
        bool vault;
        std::optional<bool> itemSealedWithKey; // none: no item
        QString expected;
    };
    const Case cases[] = {
        {"vault without fingerprint, item opens", true, true, kAccepted},
        {"vault without fingerprint, item does not open", true, false, kMismatch},
        {"no vault, item opens", false, true, kAccepted},
        {"empty account", false, std::nullopt, kAccepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server, so the items and key parameters of the case before are
        // removed first; a leftover item could decide in place of this case's own.
        server.withAccount([&](fake::FakeAccount& account) {
            for (const QString& uid : account.itemUids())
                account.deleteItem(uid, 1);
            account.setKeyParams(std::nullopt);
        });
        if (c.vault) setFingerprint(std::nullopt);
        if (c.itemSealedWithKey) putItemSealedWith(*c.itemSealedWithKey ? key : otherKey);
        // Drops the requests of earlier cases, so that the count below is this case's alone.
        server.clearRequests();
        EXPECT_EQ(verify(), c.expected);
        // The empty account is asked for its items too: the key is let through because the answer
        // held none, not because the question was skipped.
        EXPECT_EQ(countOf(QStringLiteral("GET /tesras")), 1);
    }
}

TEST_F(OnboardingServiceTest, AnAccountThatCannotBeReadNeverAcceptsAKey) {
    struct Case {
        QString route;
        int status;
    };
    // No key parameters are set in this test, so no fingerprint decides early and the check goes
    // on to the items, where the /tesras faults wait.
    const Case cases[] = {{QStringLiteral("GET /keyparams"), 500},
                          {QStringLiteral("GET /keyparams"), 401},
                          {QStringLiteral("GET /tesras"), 500},
                          {QStringLiteral("GET /tesras"), 401}};
    for (const Case& c : cases) {
        server.addFault(c.route, Fault{.kind = FaultKind::status, .status = c.status});
        // An account that could not be read gives its own sentence with the status, neither
        // acceptance nor the mismatch text, which would blame the key.
        EXPECT_EQ(verify(), QStringLiteral("Could not check your account (%1).").arg(c.status))
            << c.route.toStdString();
        // A fault left over would answer for the next case, which may expect another status.
        server.clearFaults();
    }
}

TEST_F(OnboardingServiceTest, VaultPresenceByKeyParameters) {
    EXPECT_FALSE(test::await(service.hasVault(session)));
    // Key parameters without a fingerprint are enough to count as a vault.
    setFingerprint(std::nullopt);
    EXPECT_TRUE(test::await(service.hasVault(session)));
    // A refused check has to fail and not answer false, since the sign-in flow sends an account
    // without a vault on to create a new one.
    server.addFault(QStringLiteral("GET /keyparams"), Fault{.kind = FaultKind::status, .status = 401});
    EXPECT_EQ(test::failureOf(service.hasVault(session)), QStringLiteral("Could not check your account (401)."));
}

TEST_F(OnboardingServiceTest, ClientsItMakesUseItsBase) {
    // Only its base address is read and no request is sent, so the address need not exist.
    const OnboardingService other({.api = api, .network = network, .clock = time, .timers = time},
                                  QStringLiteral("https://self.example/api/"), QStringLiteral("device-1"));
    EXPECT_EQ(other.relayForSession(session)->baseUrl(), QStringLiteral("https://self.example/api/"));
    EXPECT_EQ(service.relayForSession(session)->baseUrl(), server.baseUrl());
    // The relay of a session sends that session's token.
    const QString id = test::await(service.relayForSession(session)->allocate());
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(server.requestsMatching(QStringLiteral("POST /pair/start")).first().headers.value("authorization"),
              QByteArray("Bearer ") + FakeAccountServer::kToken);
}

} // namespace
} // namespace tesra::account
