/*
 * Connects an AccountBinding to a fake self-hosted server and checks what is left behind. A
 * successful connect posts an enrolment with a bearer token, uploads key parameters, keeps the
 * token in the key store and writes a config that refers to it by scope. A failed connect must end
 * in one exact sentence, with no config and with sync off. Two tests without a fixture cover the
 * address check and the reading of the server's refusal. The tables of failures share one server
 * or one repository slot between rounds, so each round has to undo or replace what the round
 * before set up.
 */
#include "data/account/binding/account_binding.h"

#include "crypto/keychain/secure_key_store.h"
#include "data/account/binding/self_host_address.h"

#include "data/account/account_repo_fixture.h"
#include "fakes/keychain/in_memory_key_store.h"
#include "support/file_io.h"

#include <array>
#include <type_traits>

using namespace tesra;
using account::AccountBinding;
using fake::Fault;
using fake::FaultKind;
using test::await;
using test::failureOf;
using test::kPassphrase;

namespace {

// Adds a second fake server, for self-hosting, beside the fixture's own. The key store, the
// repository and the clock come from the base fixture.
class SelfHostConnectTest : public test::AccountRepoFixture {
protected:
    // Takes the fixture's clock, so a test that moves time moves it for this server too.
    fake::FakeAccountServer selfHosted{{.clock = &time}};
    const QString pass = QString::fromLatin1(kPassphrase);

    // Adds a trailing slash to the address, while the config test below expects the url without
    // one. Each connect made through this helper therefore also depends on the slash being cut
    // off.
    QCoro::Task<void> connect(const QString& secret = {}) {
        return binding().connectSelfHost(selfHosted.root() + u'/', pass, secret);
    }
};

// Pins the edges of what counts as local. A host has to match as a whole name or by its numeric
// range, since a name that merely starts with "localhost" can belong to anyone.
TEST(SelfHostAddressTest, PlainHttpOnlyForThisComputerOrTheLocalNetwork) {
    struct Case {
        const char* address;
        // True when the address would need https to be accepted.
        bool refused;
    };
    // The 172 range ends at a second number of 31, so 172.31 passes and 172.32 is refused. An IPv4
    // address wrapped in IPv6 is judged by the IPv4 part, which is why one wrapped form passes and
    // the other does not. A bare "local" is not a name under ".local". Text that is no address at
    // all passes here, because this check only answers for plain http; the connect reports it
    // later as a server it can't reach.
    const Case cases[] = {
        {"http://127.0.0.1:8080", false},
        {"http://127.9.9.9", false},
        {"http://[::1]:80", false},
        {"http://localhost:3000", false},
        {"http://LOCALHOST", false},
        {"http://10.1.2.3", false},
        {"http://172.16.0.9", false},
        {"http://172.31.255.1", false},
        {"http://192.168.1.20:8080", false},
        {"http://169.254.7.7", false},
        {"http://[fd12::5]", false},
        {"http://[fe80::1]", false},
        {"http://[::ffff:192.168.1.4]", false},
        {"http://nas.local:8080", false},
        {"http://nas.local.", false},
        {"https://sync.example.com", false},
        {"not an address", false},
        {"http://203.0.113.5:8080", true},
        {"http://172.32.0.1", true},
        {"http://100.64.0.1", true},
        {"http://sync.example.com", true},
        {"http://localhost.example.com", true},
        {"http://local", true},
        {"http://[2001:db8::1]", true},
        {"http://[::ffff:8.8.8.8]", true},
        {"HTTP://8.8.8.8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(account::plainHttpRefused(QString::fromLatin1(c.address)), c.refused);
    }
}

// The phrase counts only as the "message" of a JSON object. Under another key, in an array, as
// bare text or in an empty body it must not match, or some other refusal would be blamed on the
// enrollment secret.
TEST(SelfHostAddressTest, OnlyTheSecretMessageNamesTheSecret) {
    EXPECT_TRUE(AccountBinding::isEnrollSecretError(R"({"message":"bad enrollment secret"})"));
    for (const QByteArray& body :
         {QByteArray(R"({"message":"bad passphrase"})"), QByteArray(R"({"error":"bad enrollment secret"})"),
          QByteArray(R"(["bad enrollment secret"])"), QByteArray("bad enrollment secret"), QByteArray()})
        EXPECT_FALSE(AccountBinding::isEnrollSecretError(body)) << body.toStdString();
}

TEST_F(SelfHostConnectTest, EnrolsThenBindsWithTheDerivedToken) {
    // The server has to ask for the secret before the connect starts, or the enrolment would not
    // show that the secret was needed.
    selfHosted.withAccount([](fake::FakeAccount& account) { account.setEnrollSecret(QStringLiteral("door")); });
    await(connect(QStringLiteral("door")));
    waitSettled();

    const auto enrolled = selfHosted.requestsMatching(QStringLiteral("POST /enroll"));
    ASSERT_EQ(enrolled.size(), 1);
    // Compares the body as text, so the order of the keys and the missing spaces count as well as
    // the values.
    EXPECT_EQ(
        enrolled.first().body,
        R"({"device_id":"dev-1","label":"workstation","platform":"macos","app_version":"1.2.3","enroll_secret":"door"})");
    const QString token = *engine().accessToken();
    EXPECT_EQ(enrolled.first().headers.value("authorization"), "Bearer " + token.toUtf8());
    // One upload of key parameters goes with vaultCreated(): this connect set the vault up instead
    // of opening an existing one.
    EXPECT_EQ(selfHosted.requestsMatching(QStringLiteral("PUT /keyparams")).size(), 1);
    EXPECT_TRUE(binding().vaultCreated());
    EXPECT_TRUE(binding().selfHosted());
    EXPECT_FALSE(engine().isRefreshable());

    const QString scope = crypto::SecureKeyStore::scopeFor(selfHosted.root(), token);
    // The whole object is compared, so any extra key fails the test. The config holds the scope
    // under which the token is kept, not the token.
    EXPECT_EQ(configJson(), (json::Object{{QStringLiteral("url"), selfHosted.root()},
                                          {QStringLiteral("credential_scope"), scope},
                                          {QStringLiteral("token_store"), QStringLiteral("keychain")},
                                          {QStringLiteral("auth_mode"), QStringLiteral("device")},
                                          {QStringLiteral("mode"), QStringLiteral("selfhost")}}));
    EXPECT_EQ(await(keys.getRefreshToken(scope)), token) << "the bearer token sits in the refresh slot";
    // There is no user id to name the account by, so the scope, made from url and token, stands in
    // for it.
    EXPECT_EQ(repo->prefs().syncedAccount, QStringLiteral("legacy:") + scope);
    expectLogHoldsNone({token, pass, QStringLiteral("door")});
}

// The connect check and the requests read an escaped host alike: one that decodes to this computer is accepted and
// reached, with the token.
TEST_F(SelfHostConnectTest, AnEscapedHostIsJudgedAsTheHostItsRequestsReach) {
    // "%2e" is an escaped dot, so the host decodes to the loopback address. arg() replaces the
    // lowest-numbered marker only: "%1" takes the port and the "%2" inside the escape stays as it
    // is.
    const QString address = QStringLiteral("http://127%2e0.0.1:%1/").arg(QUrl(selfHosted.root()).port());
    await(binding().connectSelfHost(address, pass, QString()));
    waitSettled();
    const auto enrolled = selfHosted.requestsMatching(QStringLiteral("POST /enroll"));
    ASSERT_EQ(enrolled.size(), 1);
    EXPECT_EQ(enrolled.first().headers.value("authorization"), "Bearer " + engine().accessToken()->toUtf8());
    // The pull after the enrolment must go to the same decoded host, not just the first request.
    EXPECT_GT(selfHosted.requestsMatching(QStringLiteral("GET /tesras")).size(), 0);
}

// Each round arranges a server state, connects, compares the sentence, resets the server and then
// checks that nothing was bound.
TEST_F(SelfHostConnectTest, ConnectsFailWithTheirSentencesAndBindNothing) {
    struct Case {
        const char* sentence;
        // May be empty when the server needs no preparation.
        std::function<void()> arrange;
        // A function and not a ready task, because a QCoro task starts running when it is created,
        // which here would be before arrange() has set the server up.
        std::function<QCoro::Task<void>()> connect;
    };
    const Case cases[] = {
        {"Use an https:// address. Plain http only works for a server on this computer or your local network.",
         {},
         [&] { return binding().connectSelfHost(QStringLiteral("http://203.0.113.5:8080"), pass, QString()); }},
        {"Use an https:// address. Plain http only works for a server on this computer or your local network.",
         {},
         [&] { return binding().connectSync(QStringLiteral("http://sync.example.com/"), QStringLiteral("t"), pass); }},
        // The escaped dot makes it a public name, as the requests would read it.
        {"Use an https:// address. Plain http only works for a server on this computer or your local network.",
         {},
         [&] {
             // Once decoded, the host merely begins with the loopback digits and ends in a public
             // domain, so a check that looked only at its start would let it pass.
             return binding().connectSelfHost(
                 QStringLiteral("http://127.0.0.1%2eevil.com:%1").arg(QUrl(selfHosted.root()).port()), pass, QString());
         }},
        {"Couldn't reach that server. Check the address and that it's running.", [&] { selfHosted.pause(); },
         [&] { return connect(); }},
        {"Couldn't reach that server. Check the address and that it's running.",
         {},
         [&] { return binding().connectSelfHost(QStringLiteral("::not a url::"), pass, QString()); }},
        {"Wrong enrollment secret for this server.",
         [&] { selfHosted.withAccount([](fake::FakeAccount& a) { a.setEnrollSecret(QStringLiteral("door")); }); },
         [&] { return connect(QStringLiteral("window")); }},
        {"Wrong passphrase for this server.",
         [&] {
             // A 403 with this message is told as a wrong passphrase. The 401 in the next case
             // carries no such message and gives only the general rejection.
             selfHosted.addFault(
                 QStringLiteral("POST /enroll"),
                 Fault{.kind = FaultKind::status, .status = 403, .body = R"({"message":"bad passphrase"})"});
         },
         [&] { return connect(); }},
        {"This server rejected the connection.",
         [&] { selfHosted.addFault(QStringLiteral("POST /enroll"), Fault{.kind = FaultKind::status, .status = 401}); },
         [&] { return connect(); }},
        {"Server error 500.",
         [&] { selfHosted.addFault(QStringLiteral("POST /enroll"), Fault{.kind = FaultKind::status, .status = 500}); },
         [&] { return connect(); }},
        {"Unauthorized. Check the token.",
         {},
         [&] { return binding().connectSync(selfHosted.root(), QStringLiteral("not-enrolled"), pass); }},
        {"Server error 503.",
         [&] {
             selfHosted.addFault(QStringLiteral("GET /keyparams"), Fault{.kind = FaultKind::status, .status = 503});
         },
         [&] {
             // Uses the token the fake server knows, so the failure comes from the 503 on the key
             // parameters and not from the token, as it does in the case before.
             return binding().connectSync(selfHosted.root(), QString::fromLatin1(fake::FakeAccountServer::kToken),
                                          pass);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        // Calling an empty std::function would throw std::bad_function_call.
        if (c.arrange) c.arrange();
        selfHosted.clearRequests();
        EXPECT_EQ(failureOf(c.connect()), QString::fromUtf8(c.sentence));
        // Without this reset a paused server or a leftover secret would decide the outcome of the
        // following rounds.
        selfHosted.resume();
        selfHosted.clearFaults();
        selfHosted.withAccount([](fake::FakeAccount& a) { a.setEnrollSecret(std::nullopt); });
        // The list of writes is not cleared between rounds, so it must stay empty over the whole
        // table.
        EXPECT_TRUE(keys.writes.isEmpty());
        EXPECT_FALSE(configJson());
        EXPECT_FALSE(repo->syncEnabled());
    }
}

// A keyring that does not take the credentials: the connect names the cause and the one thing to do after its
// sentence, binds nothing, and leaves the keyring's own words to the log.
TEST_F(SelfHostConnectTest, AKeyringThatDoesNotTakeTheCredentialsSaysWhyAndWhatToDo) {
    using Cause = crypto::KeychainError::Cause;
    // Ends in a space because the advice for each cause is appended directly to it.
    const QString stored = QStringLiteral("Could not store sync credentials in the OS credential store. ");
    const struct {
        const char* backend;
        Cause cause;
        const char* advice;
    } cases[] = {
        {"keychain write failed: The name org.freedesktop.secrets was not provided by any .service files",
         Cause::unavailable,
         "No keyring service is running. Start your desktop\u2019s keyring (GNOME Keyring or KWallet), or log out "
         "and back in, then try again."},
        {"keychain write failed: Collection is locked", Cause::locked,
         "The keyring is locked. Unlock it (in Passwords and Keys, or by logging out and back in), then try again."},
        {"keychain write failed: Object does not exist at path /org/freedesktop/secrets/collection/login",
         Cause::refused,
         "The keyring refused the request. Check in Passwords and Keys that you have a default keyring and that it "
         "is unlocked (create one if there is none), then try again."},
    };
    // One keyring for each row of the table, held outside the loop so that a keyring outlives the
    // repository built on it, even while the next round replaces that repository.
    std::array<crypto::InMemoryKeyStore, std::extent_v<decltype(cases)>> keyrings;
    for (std::size_t i = 0; i < keyrings.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.backend);
        keyrings[i].failing = true;
        // Set before build(), so the connect below meets a keyring that already fails with this
        // cause.
        keyrings[i].failure = crypto::KeychainError(c.backend, c.cause);
        build(keyrings[i]);
        // An exact match also shows that the keyring's own words are not in the sentence. The
        // advice holds a typographic apostrophe, hence fromUtf8.
        EXPECT_EQ(failureOf(connect()), stored + QString::fromUtf8(c.advice));
        const std::optional<QString> logged = platform::AppLog::process().lastFile();
        ASSERT_TRUE(logged);
        // The backend texts differ from row to row, so a line logged in an earlier round cannot
        // satisfy this one.
        EXPECT_TRUE(QString::fromUtf8(test::readFile(*logged)).contains(QString::fromUtf8(c.backend)));
        EXPECT_FALSE(configJson());
        EXPECT_FALSE(repo->syncEnabled());
    }
    repo.reset(); // before this test's keyrings go
}

} // namespace
