/*
 * Connects a desktop to a hosted account on a fake server and checks what is left in the keychain,
 * in config.json, in memory and on the server. A connect signs in, reads the account's key
 * parameters, unlocks the vault key with the passphrase or creates one, and puts the refresh token
 * and key in the keychain before the binding is recorded. Much of the testing is about stopping
 * partway: a failed connect must leave no binding behind. Other tests cover recovery kits, two
 * devices creating a vault at once, and the device list.
 */
#include "data/account/binding/account_binding.h"

#include "crypto/base64.h"
#include "crypto/keychain/secure_key_store.h"
#include "crypto/recovery_kit.h"
#include "crypto/secure_random.h"
#include "crypto/tesra_crypto.h"
#include "data/account/account_error.h"
#include "data/account/auth/supabase_auth.h"
#include "data/account/binding/self_host_address.h"
#include "data/account/devices/device_directory.h"
#include "data/repo/demo/demo_seed.h"

#include "data/account/account_repo_fixture.h"
#include "support/desk_repo_builder.h"

using namespace tesra;
using account::AccountBinding;
using account::SupabaseSession;
using fake::Fault;
using fake::FaultKind;
using test::await;
using test::failureOf;
using test::kPassphrase;

namespace {

const QString kEmail = QStringLiteral("ann@example.com");
const QString kPassword = QStringLiteral("pw-123456");

// Key parameters another device made for this key and passphrase.
json::Object paramsFor(const crypto::SecretBytes& key, const QString& passphrase = QString::fromLatin1(kPassphrase)) {
    return crypto::TesraCrypto::wrapMkSync(key, passphrase);
}

// A keychain that hands back another key than the one written: a read-back must catch it.
class ForgetfulKeyStore final : public crypto::SecureKeyStore {
public:
    // What was really written, apart from what readSlot claims; the two lists below keep the order
    // of the calls so a test can compare whole sequences.
    QHash<QString, QString> entries;
    QStringList writes;
    QStringList deletes;

protected:
    QCoro::Task<std::optional<QString>> readSlot(QString slot) override {
        // The answer is well-formed, base64 of 32 bytes, so checking that a key is present or has
        // the right length would not notice. Only comparing it with the key just written does.
        // Other slots read back truthfully, which makes the master key the sole cause of failure.
        if (slot.startsWith(u"tesra.vault.mk:")) co_return crypto::toBase64(QByteArray(32, 'x'));
        co_return entries.contains(slot) ? std::optional(entries.value(slot)) : std::nullopt;
    }
    QCoro::Task<void> writeSlot(QString slot, QString value) override {
        writes << slot;
        entries.insert(slot, value);
        co_return;
    }
    // Records the request even if the slot is empty, so the list shows what the caller asked for
    // and not what was there.
    QCoro::Task<void> deleteSlot(QString slot) override {
        deletes << slot;
        entries.remove(slot);
        co_return;
    }
};

class AccountBindingTest : public test::AccountRepoFixture {
protected:
    QString userId;

    // The base set-up has to run first, since the user is added to the server it prepares. The id
    // returned is part of the account's name, "supabase:" plus id, from which the tests derive the
    // keychain scope.
    void SetUp() override {
        AccountRepoFixture::SetUp();
        userId = addUser(kEmail, kPassword);
    }

    // Signs in through the auth client only, which gives a session but binds nothing; each call
    // sends its own token request.
    [[nodiscard]] SupabaseSession signedIn() { return await(repo->accounts().auth().signIn(kEmail, kPassword)); }
    // Empty as long as the account has no vault. The test reads the server's own state here, so no
    // request is added to the counts.
    [[nodiscard]] std::optional<json::Object> accountParams() {
        return server.withAccount([](fake::FakeAccount& account) { return account.keyParams(); });
    }
    void setAccountParams(std::optional<json::Object> params) {
        server.withAccount([&](fake::FakeAccount& account) { account.setKeyParams(std::move(params)); });
    }
    // Nothing of a binding exists: no keychain slot, no config.json, no key in memory.
    void expectUnbound() {
        // The list grows over the whole test, so this fails after any earlier write, even one
        // whose slot was deleted again. It suits tests that have not connected successfully
        // before.
        EXPECT_TRUE(keys.writes.isEmpty());
        EXPECT_FALSE(configJson());
        EXPECT_FALSE(repo->syncEnabled());
    }
};

TEST_F(AccountBindingTest, AHostedSignInCreatesTheVaultAndRecordsTheBinding) {
    // Demo items and an old key.bin are put in place first, so that the checks further down prove
    // the connect removed them and not that they never existed.
    repo->demo().seedIfEmpty();
    test::writeFile(dir.file(QStringLiteral("key.bin")), QByteArray(32, 'o'));
    connectHosted(kEmail);

    const auto params = accountParams();
    ASSERT_TRUE(params);
    const crypto::SecretBytes& key = *engine().masterKey();
    // The server's parameters carry a fingerprint of the vault key; matching it against the key in
    // memory shows that both belong to the same vault.
    EXPECT_TRUE(crypto::TesraCrypto::fingerprintMatches(
        key, *crypto::tryFromBase64(params->value(QStringLiteral("mk_fp")).toString())));
    // True because the account had no key parameters before this connect. The second desktop below
    // finds them and reports false.
    EXPECT_TRUE(binding().vaultCreated());
    EXPECT_TRUE(engine().isRefreshable());
    EXPECT_EQ(binding().userId(), userId);
    EXPECT_EQ(binding().email(), kEmail);

    const QString base = server.baseUrl();
    // The scope is derived from both server address and account, so the same user id on another
    // server would use other keychain slots.
    const QString scope = crypto::SecureKeyStore::scopeFor(base, QStringLiteral("supabase:") + userId);
    // Comparing the whole object also proves what is absent: neither the key nor a token is in the
    // file, which only says that they are in the keychain and under which scope.
    EXPECT_EQ(configJson(), (json::Object{{QStringLiteral("url"), base},
                                          {QStringLiteral("credential_scope"), scope},
                                          {QStringLiteral("token_store"), QStringLiteral("keychain")},
                                          {QStringLiteral("auth_mode"), QStringLiteral("supabase")},
                                          {QStringLiteral("mode"), QStringLiteral("cloud")},
                                          {QStringLiteral("user_id"), userId},
                                          {QStringLiteral("email"), kEmail}}));
    EXPECT_EQ(await(keys.getMasterKey(scope)), key);
    const auto refresh = await(keys.getRefreshToken(scope));
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(server.withAuth([&](fake::FakeAuth& auth) { return auth.refreshTokenValid(*refresh); }));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("key.bin"))));
    EXPECT_TRUE(repo->demo().uids().isEmpty());
    EXPECT_TRUE(db().isEmpty()) << "the demo items went";
    EXPECT_EQ(repo->prefs().syncedAccount, QStringLiteral("supabase:") + userId);

    // Another desktop of the same account unlocks the same key with the passphrase.
    test::TempDir otherDir;
    // This desktop has its own directory and an empty keychain, so the key can reach it only
    // through the account's parameters and the passphrase.
    crypto::InMemoryKeyStore otherKeys;
    const auto other = test::DeskRepoBuilder(otherDir.path(), host, time)
                           .deviceIds(deviceIds)
                           .keys(otherKeys)
                           .log(log)
                           .endpoints(endpoints())
                           .load();
    await(other->accounts().binding().connectSupabase(kEmail, kPassword, QString::fromLatin1(kPassphrase)));
    ASSERT_TRUE(other->syncEngine().masterKey());
    EXPECT_EQ(*other->syncEngine().masterKey(), key);
    EXPECT_FALSE(other->accounts().binding().vaultCreated());
    // Being bound already does not let a wrong passphrase through; the account's parameters are
    // still checked against it.
    EXPECT_EQ(failureOf(other->accounts().binding().connectSupabase(kEmail, kPassword, QStringLiteral("not it"))),
              u"Wrong passphrase for this account.");
    // The second desktop writes to the same log, so its sync is left to finish before the log is
    // searched for secrets.
    ASSERT_TRUE(test::waitUntil([&] { return other->syncEngine().idle(); }));
    expectLogHoldsNone({kPassword, QString::fromLatin1(kPassphrase), *refresh, *engine().accessToken()});
}

TEST_F(AccountBindingTest, ThisDeviceJoinsTheAccountsDeviceListOnce) {
    await(repo->accounts().registerThisDevice(false));
    EXPECT_EQ(server.requestCount(), 0) << "nothing while unbound";
    EXPECT_FALSE(repo->accounts().deviceDirectory());

    connectHosted(kEmail);
    await(repo->accounts().registerThisDevice(true));
    await(repo->accounts().registerThisDevice(true));
    // The count covers the whole test, so the repeated call must not have sent a second
    // registration.
    EXPECT_EQ(countOf(QStringLiteral("POST /account/devices")), 1);
    const auto listed = await(repo->accounts().deviceDirectory()->list());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().deviceId, u"dev-1");
    EXPECT_EQ(listed.first().label, u"workstation");
    EXPECT_EQ(listed.first().appVersion, QStringLiteral("1.2.3"));
    EXPECT_TRUE(listed.first().thisDevice);
}

TEST_F(AccountBindingTest, HostedConnectsFailWithTheirSentencesAndBindNothing) {
    const SupabaseSession session = signedIn();
    // Keeps the valid tokens and drops only the user id, without which no scope or account name
    // could be formed.
    SupabaseSession userless = session;
    userless.userId.clear();
    // A well-formed kit for a random key, so the kit cases get past parsing and fail at the step
    // they are meant to test.
    const QString kit = crypto::RecoveryKit::fromMk(crypto::SecureRandom::secretBytes(32), kEmail);
    const QString pass = QString::fromLatin1(kPassphrase);
    struct Case {
        const char* sentence;
        std::function<void()> arrange;
        std::function<QCoro::Task<void>()> connect;
    };
    // The account has no vault in any of these cases. With the last argument true,
    // connectSupabaseSession goes on to create one and reaches the PUT; with false it stops at "No
    // vault found". A kit has no fingerprint to contradict it here, so it too gets as far as
    // writing its wrap.
    const Case cases[] = {
        {"Sign-in did not return a user.", {}, [&] { return binding().connectSupabaseSession(userless, pass, true); }},
        {"Sign-in did not return a user.",
         {},
         [&] { return binding().connectSupabaseSessionWithKit(userless, kit, pass); }},
        {"Signed in, but the server rejected the session.",
         [&] { server.addFault(QStringLiteral("GET /keyparams"), Fault{.kind = FaultKind::status, .status = 401}); },
         [&] { return binding().connectSupabaseSession(session, pass, true); }},
        {"No vault found for this account.",
         {},
         [&] { return binding().connectSupabaseSession(session, pass, false); }},
        {"Could not create the vault key (500).",
         [&] { server.addFault(QStringLiteral("PUT /keyparams"), Fault{.kind = FaultKind::status, .status = 500}); },
         [&] { return binding().connectSupabaseSession(session, pass, true); }},
        {"Server error 503.",
         [&] { server.addFault(QStringLiteral("GET /keyparams"), Fault{.kind = FaultKind::status, .status = 503}); },
         [&] { return binding().connectSupabase(kEmail, kPassword, pass); }},
        {"Could not re-wrap the vault key (500).",
         [&] { server.addFault(QStringLiteral("PUT /keyparams"), Fault{.kind = FaultKind::status, .status = 500}); },
         [&] { return binding().connectSupabaseWithKit(kEmail, kPassword, kit, pass); }},
        {"Server error 502.",
         [&] { server.addFault(QStringLiteral("GET /keyparams"), Fault{.kind = FaultKind::status, .status = 502}); },
         [&] { return binding().connectSupabaseSessionWithKit(session, kit, pass); }},
        {"Invalid login credentials",
         {},
         [&] { return binding().connectSupabase(kEmail, QStringLiteral("wrong"), pass); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        // Faults are queued only when their case runs; queued while the table was built, they
        // would hit the requests of earlier cases.
        if (c.arrange) c.arrange();
        EXPECT_EQ(failureOf(c.connect()), QString::fromUtf8(c.sentence));
        // Drops a fault the connect did not use, which would otherwise answer a request of the
        // next case.
        server.clearFaults();
        expectUnbound();
    }
    // A kit that is not a kit fails only after the sign-in.
    const int signIns = countOf(QStringLiteral("POST /auth/v1/token"));
    EXPECT_THROW(await(binding().connectSupabaseWithKit(kEmail, kPassword, QStringLiteral("no kit"), pass)),
                 crypto::RecoveryKitException);
    EXPECT_EQ(countOf(QStringLiteral("POST /auth/v1/token")), signIns + 1);
    expectUnbound();
}

TEST_F(AccountBindingTest, ARecoveryKitReplacesTheWrapOnlyForItsOwnVault) {
    const crypto::SecretBytes vaultKey = crypto::SecureRandom::secretBytes(32);
    // The passphrase this wrap was made with is never given to a connect below, so only the kit
    // can supply the key.
    setAccountParams(paramsFor(vaultKey, QStringLiteral("forgotten passphrase")));
    const json::Object before = *accountParams();

    // Another vault's kit changes nothing anywhere.
    const QString foreign = crypto::RecoveryKit::fromMk(crypto::SecureRandom::secretBytes(32), kEmail);
    EXPECT_EQ(failureOf(binding().connectSupabaseWithKit(kEmail, kPassword, foreign, QStringLiteral("new one"))),
              u"This recovery kit belongs to a different vault.");
    EXPECT_EQ(accountParams(), before);
    // The kit is compared with the vault's fingerprint before anything is sent; a foreign kit that
    // got to the PUT would replace the wrap and lock the owner out.
    EXPECT_EQ(countOf(QStringLiteral("PUT /keyparams")), 0);
    expectUnbound();

    // The vault's own kit, copied back sloppily, re-wraps the same key under the new passphrase.
    const QString own = crypto::RecoveryKit::fromMk(vaultKey, kEmail).toLower().replace(u' ', u'-');
    await(binding().connectSupabaseWithKit(kEmail, kPassword, own, QStringLiteral("new one")));
    waitSettled();
    EXPECT_EQ(*engine().masterKey(), vaultKey);
    const json::Object after = *accountParams();
    // The fingerprint belongs to the key and not to the passphrase, so a new wrap of the same key
    // leaves it unchanged.
    EXPECT_EQ(after.value(QStringLiteral("mk_fp")), before.value(QStringLiteral("mk_fp")));
    // A plain write is refused when the account already has parameters, as the next test relies
    // on; replace=1 states that overwriting them is intended.
    EXPECT_EQ(server.requestsMatching(QStringLiteral("PUT /keyparams")).last().queryValue(QStringLiteral("replace")),
              u"1");
    EXPECT_EQ(await(crypto::TesraCrypto::unwrapMasterKey(after, QStringLiteral("new one"))), vaultKey);
}

TEST_F(AccountBindingTest, TwoNewDevicesCreatingAtOnceEndWithOneVaultKey) {
    // Both saw no vault; the other device's parameters landed first. A write refused as taken, and a write
    // that was accepted but then replaced, end the same way: the account's parameters are the vault.
    const crypto::SecretBytes theirs = crypto::SecureRandom::secretBytes(32);
    const QString pass = QString::fromLatin1(kPassphrase);
    const json::Object held = paramsFor(theirs);
    for (const int writeAnswer : {409, 200}) {
        SCOPED_TRACE(writeAnswer);
        setAccountParams(held);
        // Hides the existing parameters from the first read only, so the connect believes it must
        // create a vault. Its later read gets the real answer.
        server.addFault(QStringLiteral("GET /keyparams"), Fault{.kind = FaultKind::status, .status = 404});
        // For 409 no fault is needed, because the fake server itself refuses a write over existing
        // parameters. For 200 the fault reports success without storing anything, which looks to
        // the client like a write that was replaced straight away.
        if (writeAnswer == 200)
            server.addFault(QStringLiteral("PUT /keyparams"), Fault{.kind = FaultKind::status, .status = 200});
        await(binding().connectSupabaseSession(signedIn(), pass, true));
        waitSettled();
        // The key this device made for itself must be gone: after the write it reads the
        // parameters again and unlocks the key they hold. Keeping its own would leave two devices
        // encrypting with different keys.
        EXPECT_EQ(*engine().masterKey(), theirs);
        EXPECT_FALSE(binding().vaultCreated());
        EXPECT_EQ(accountParams(), held);
    }
    // Their vault under another passphrase cannot be opened: the connect fails and the new key is dropped.
    setAccountParams(paramsFor(theirs, QStringLiteral("someone else's")));
    server.addFault(QStringLiteral("GET /keyparams"), Fault{.kind = FaultKind::status, .status = 404});
    // The rounds above connected successfully and stored their keys, so the list is emptied to
    // show only what the failing connect writes.
    keys.writes.clear();
    EXPECT_EQ(failureOf(binding().connectSupabaseSession(signedIn(), pass, true)),
              u"Wrong passphrase for this account.");
    EXPECT_TRUE(keys.writes.isEmpty());
}

TEST_F(AccountBindingTest, AKeychainThatDoesNotKeepTheKeyGetsBothSlotsDeletedAndNothingElseWritten) {
    ForgetfulKeyStore forgetful;
    build(forgetful);
    // The vault opens with the passphrase used below, so the connect gets past unlocking and fails
    // at the keychain.
    setAccountParams(paramsFor(crypto::SecureRandom::secretBytes(32)));
    EXPECT_TRUE(failureOf(binding().connectSupabase(kEmail, kPassword, QString::fromLatin1(kPassphrase)))
                    .startsWith(u"Could not store sync credentials in the OS credential store. The keyring refused"));
    const QString scope = crypto::SecureKeyStore::scopeFor(server.baseUrl(), QStringLiteral("supabase:") + userId);
    // Both slots are written, refresh token first, before the false read-back ends the connect.
    // The deletes follow in the same order and include the slot that read back correctly, so no
    // half of a credential pair remains.
    EXPECT_EQ(forgetful.writes,
              (QStringList{crypto::SecureKeyStore::refreshSlot(scope), crypto::SecureKeyStore::mkSlot(scope)}));
    EXPECT_EQ(forgetful.deletes, forgetful.writes);
    EXPECT_TRUE(forgetful.entries.isEmpty());
    // The binding is recorded only once the keychain has proved it holds the key. A config.json
    // written earlier would point to a scope with no usable credentials.
    EXPECT_FALSE(configJson());
    EXPECT_FALSE(repo->syncEnabled());
    EXPECT_FALSE(repo->prefs().syncedAccount);

    crypto::InMemoryKeyStore locked;
    // This keychain fails outright and does not lie about its contents; the message opens the same
    // way, and again no config.json is written.
    locked.failing = true;
    build(locked);
    EXPECT_TRUE(failureOf(binding().connectSupabase(kEmail, kPassword, QString::fromLatin1(kPassphrase)))
                    .startsWith(u"Could not store sync credentials in the OS credential store. "));
    EXPECT_FALSE(configJson());
    repo.reset(); // before this test's keychains go
}

} // namespace
