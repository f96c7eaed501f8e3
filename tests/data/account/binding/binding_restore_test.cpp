/*
 * Checks what becomes of a saved account binding across restarts, auth failures and disconnects. A
 * restart is played by building the repository again on the same folder and key store, then
 * awaiting restore(). The saved state has two halves that must fit together: config.json names the
 * server and the credential scope, and the key store keeps the refresh token and master key in
 * slots of that scope. Restore sends no request itself; the session refresh and sync follow
 * unawaited, so tests check the request count first and poll for the rest.
 */
#include "crypto/base64.h"
#include "crypto/keychain/secure_key_store.h"
#include "data/account/binding/account_binding.h"

#include "data/account/account_repo_fixture.h"
#include "data/repo/capture/capture_pipeline.h"

#include <QCoroFuture>
#include <QFile>
#include <QPromise>

using namespace tesra;
using fake::FakeAccountServer;
using fake::Fault;
using fake::FaultKind;
using test::await;
using test::waitUntil;

namespace {

const QString kEmail = QStringLiteral("ann@example.com");

// A keychain whose deletions wait until the test lets them through, like a keychain asking the user.
class HeldDeletesKeyStore final : public crypto::SecureKeyStore {
public:
    QHash<QString, QString> entries;
    // Counts slot writes, so a test can notice one without knowing which slot it went to.
    int writes = 0;

    HeldDeletesKeyStore() { m_gate.start(); }
    void releaseDeletes() { m_gate.finish(); }

protected:
    QCoro::Task<std::optional<QString>> readSlot(QString slot) override {
        std::optional<QString> value;
        // An absent slot gives nullopt, which differs from a slot storing an empty string.
        if (entries.contains(slot)) value = entries.value(slot);
        co_return value;
    }
    QCoro::Task<void> writeSlot(QString slot, QString value) override {
        entries.insert(slot, value);
        ++writes;
        co_return;
    }
    QCoro::Task<void> deleteSlot(QString slot) override {
        // Every deletion waits on the same promise, so one releaseDeletes() lets them all through,
        // and later ones no longer wait. The entry is removed only after the wait, so a value
        // written to the slot in the meantime would be erased too.
        QFuture<void> gate = m_gate.future();
        co_await gate;
        entries.remove(slot);
    }

private:
    QPromise<void> m_gate;
};

class BindingRestoreTest : public test::AccountRepoFixture {
protected:
    // 32 bytes is the length a restore takes; the cases with 31 and 33 bytes below are refused.
    const crypto::SecretBytes key{QByteArray(32, 'v')};

    [[nodiscard]] QString configPath() const { return dir.file(QStringLiteral("config.json")); }
    [[nodiscard]] QString keyBinPath() const { return dir.file(QStringLiteral("key.bin")); }
    void writeConfig(const json::Object& config) { writeFile(configPath(), json::writeUtf8(config)); }
    // Starts again on the same data folder and keychain and restores what was saved.
    void restart() {
        build(keys);
        await(repo->accounts().binding().restore());
    }
    // A device binding in the keychain under the server's address and the fake's token.
    QString storeDeviceBinding(const QString& url, const json::Object& extra = {}) {
        const QString token = QString::fromLatin1(FakeAccountServer::kToken);
        const QString scope = crypto::SecureKeyStore::scopeFor(url, token);
        await(keys.putRefreshToken(scope, token));
        await(keys.putMasterKey(scope, key));
        json::Object config{{QStringLiteral("url"), url}, {QStringLiteral("credential_scope"), scope}};
        for (const auto& [name, value] : extra.entries())
            config.set(name, value);
        writeConfig(config);
        return scope;
    }
    [[nodiscard]] bool bound() { return engine().syncEnabled(); }
    void connectAnn() {
        addUser(kEmail);
        connectHosted(kEmail);
    }
    // Needs a scope in the engine, as it is dereferenced unchecked. Tests that disconnect or
    // restart therefore take it beforehand.
    [[nodiscard]] QString hostedScope() const { return *repo->syncEngine().credentialScope(); }
};

TEST_F(BindingRestoreTest, LegacyTokenAndKeyFileMoveIntoTheKeychain) {
    // The trailing slash has to be dropped by the restore: the scope expected below is derived
    // from the address without it, and so is the saved url.
    const QString url = server.baseUrl() + u'/';
    const QString token = QString::fromLatin1(FakeAccountServer::kToken);
    writeConfig({{QStringLiteral("url"), url}, {QStringLiteral("token"), token}});
    writeFile(keyBinPath(), key.exposeCopy());
    server.clearRequests();
    await(repo->accounts().binding().restore());
    EXPECT_EQ(server.requestCount(), 0) << "the restore itself sends nothing";
    ASSERT_TRUE(bound());

    const QString scope = crypto::SecureKeyStore::scopeFor(server.baseUrl(), token);
    EXPECT_EQ(await(keys.getRefreshToken(scope)), token);
    EXPECT_EQ(await(keys.getMasterKey(scope)), key);
    // The whole object is compared, so a plain "token" left behind in the file would fail the test
    // as well.
    EXPECT_EQ(configJson(), (json::Object{{QStringLiteral("url"), server.baseUrl()},
                                          {QStringLiteral("credential_scope"), scope},
                                          {QStringLiteral("token_store"), QStringLiteral("keychain")},
                                          {QStringLiteral("auth_mode"), QStringLiteral("device")},
                                          {QStringLiteral("mode"), QStringLiteral("cloud")}}));
    EXPECT_FALSE(QFile::exists(keyBinPath()));
    EXPECT_EQ(repo->prefs().syncedAccount, QStringLiteral("legacy:") + scope);
    waitSettled();
}

// Saved bindings that must not come back, and the one that must.
TEST_F(BindingRestoreTest, WhatARestoreRefuses) {
    // `syncUrl` is expected even where `restored` is false: a bad key ends the restore but leaves
    // the address known, while a bad address leaves nullopt.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool restored;
        std::optional<QString> syncUrl;
    };
    const QString base = server.baseUrl();
    const Case cases[] = {
        {"a url that is a number",
         [&] {
             writeConfig({{QStringLiteral("url"), 42}});
         },
         false, std::nullopt},
        {"a key of 31 bytes",
         [&] {
             // Starts from a complete binding and spoils just the key, still valid base64, so its
             // length is the only reason to refuse.
             const QString scope = storeDeviceBinding(base);
             keys.entries[crypto::SecureKeyStore::mkSlot(scope)] = crypto::toBase64(QByteArray(31, 'v'));
         },
         false, base},
        {"a key file of 33 bytes",
         [&] {
             writeConfig({{QStringLiteral("url"), base}, {QStringLiteral("token"), QStringLiteral("t")}});
             writeFile(keyBinPath(), QByteArray(33, 'v'));
         },
         false, base},
        {"plain http to a public host",
         [&] {
             // Token and key are in place here and in the next case; only the host differs, so the
             // address alone decides.
             storeDeviceBinding(QStringLiteral("http://sync.example.com"),
                                {{QStringLiteral("mode"), QStringLiteral("selfhost")}});
         },
         false, std::nullopt},
        {"plain http on the local network",
         [&] {
             storeDeviceBinding(QStringLiteral("http://192.168.1.20:8080/"),
                                {{QStringLiteral("mode"), QStringLiteral("selfhost")}});
         },
         true, QStringLiteral("http://192.168.1.20:8080")},
    };
    // The cases share one folder and keychain. Slots and key file are cleared so that no earlier
    // key can complete a later binding, each prepare overwrites config.json, and the new build
    // drops the engine state of the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keys.entries.clear();
        QFile::remove(keyBinPath());
        build(keys);
        c.prepare();
        await(repo->accounts().binding().restore());
        EXPECT_EQ(bound(), c.restored);
        EXPECT_EQ(engine().syncUrl(), c.syncUrl);
        EXPECT_EQ(repo->accounts().binding().selfHosted(), c.restored);
    }
}

TEST_F(BindingRestoreTest, HostedBindingComesBackWithoutARequestThenSyncs) {
    connectAnn();
    repo->capture().captureText(QStringLiteral("before the restart"));
    ASSERT_TRUE(waitUntil([&] { return db().pendingCount() == 0 && engine().idle(); }));
    const QString scope = hostedScope();

    // Forgets the sign-in and the first push, so the counts below cover the restart alone.
    server.clearRequests();
    restart();
    EXPECT_EQ(server.requestCount(), 0) << "the first frame waits for no request";
    EXPECT_TRUE(bound());
    EXPECT_EQ(repo->accounts().binding().email(), kEmail);
    EXPECT_EQ(engine().credentialScope(), scope);
    // Then, unawaited: the session is refreshed and a cycle runs.
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("POST /auth/v1/token")) == 1; }));
    waitSettled();
    // Captured only after the refresh has settled, so this push has to go out with the restored
    // session's token.
    repo->capture().captureText(QStringLiteral("after the restart"));
    const QString uid = *db().uidByContent(QStringLiteral("after the restart"));
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("PUT /tesra/") + uid) == 1; }));
    EXPECT_TRUE(server.requestsMatching(QStringLiteral("PUT /tesra/.*"))
                    .first()
                    .headers.value("authorization")
                    .startsWith("Bearer "));
}

TEST_F(BindingRestoreTest, AuthDownAtStartKeepsTheBindingAndPushesOnceItAnswers) {
    connectAnn();
    // Set before the restart, because the refresh starts on its own soon after the restore.
    server.addFault(QStringLiteral("POST /auth/v1/token"), Fault{.kind = FaultKind::status, .status = 503}, -1);
    restart();
    ASSERT_TRUE(bound());
    // The failed refresh has to be over before the requests are cleared, or it could be counted in
    // the 0 expected below.
    ASSERT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("token refresh failed")); }));
    server.clearRequests();
    repo->capture().captureText(QStringLiteral("captured while auth is down"));
    const QString uid = *db().uidByContent(QStringLiteral("captured while auth is down"));
    EXPECT_EQ(db().pendingCount(), 1) << "captures are queued while the session waits for its refresh";
    // Real time passes so that a wrong request could show up, while the test clock stands still
    // and no retry falls due.
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 0) << "nothing goes out without a live token";

    // Auth answers again: the back-off's retry refreshes the session and pushes what was queued.
    server.clearFaults();
    time.advance(sync::SyncEngine::kRetryDelay);
    ASSERT_TRUE(waitUntil([&] { return db().pendingCount() == 0 && engine().idle(); }));
    EXPECT_EQ(countOf(QStringLiteral("POST /auth/v1/token")), 1);
    EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/") + uid), 1);
    // A 503 is an outage, not a refusal, so the user isn't asked to sign in again; a revoked
    // token, in the next test, does lead to that.
    EXPECT_FALSE(engine().signedOut());
}

TEST_F(BindingRestoreTest, RevokedSessionAtStartPausesSignedOut) {
    connectAnn();
    // Read from the slot because the token stored there is the one the restarted session will
    // present.
    const QString refresh = *await(keys.getRefreshToken(hostedScope()));
    server.withAuth([&](fake::FakeAuth& auth) { auth.revokeRefreshToken(refresh); });
    restart();
    ASSERT_TRUE(waitUntil([&] { return engine().signedOut(); }));
    EXPECT_TRUE(bound()) << "the binding stays, paused, until the user signs in again";
}

TEST_F(BindingRestoreTest, HostedRefreshTokenWithoutKeySendsNothing) {
    connectAnn();
    const QString scope = hostedScope();
    // Leaves half a binding: the refresh token is still there, but without the master key it must
    // not even be used to refresh the session.
    keys.entries.remove(crypto::SecureKeyStore::mkSlot(scope));
    server.clearRequests();
    restart();
    EXPECT_FALSE(bound());
    // A minute on the test clock would bring up a pending retry, and the short real wait lets its
    // request arrive.
    time.advance(60'000);
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(BindingRestoreTest, DisconnectEndsTheBindingAndKeepsTheItems) {
    connectAnn();
    const QString scope = hostedScope();
    repo->capture().captureText(QStringLiteral("kept after disconnect"));
    server.pause(); // the push stays queued
    // Idle alone can come before the capture is stored, on a loaded machine.
    ASSERT_TRUE(
        waitUntil([&] { return engine().idle() && db().uidByContent(QStringLiteral("kept after disconnect")); }));
    const int queued = db().pendingCount();
    const QByteArray cursors = readFile(dir.file(QStringLiteral("cursor.txt")));
    // A precondition: the later check that sharing has ended means something only if it was
    // possible before.
    ASSERT_TRUE(repo->canShare());
    // Resumed before the disconnect, so that the silence checked below is due to the ended binding
    // and not to a paused server.
    server.resume();

    // Returns before the key store is done: the binding and config.json are gone at once, while
    // the slots are deleted in the background and have to be polled for.
    repo->accounts().binding().disconnect();
    EXPECT_FALSE(bound());
    EXPECT_FALSE(repo->canShare()) << "the token of an ended binding is dropped";
    EXPECT_FALSE(engine().accessToken());
    EXPECT_FALSE(engine().signedOut());
    EXPECT_EQ(engine().syncUrl(), server.baseUrl());
    EXPECT_FALSE(QFile::exists(configPath()));
    ASSERT_TRUE(waitUntil([&] { return !keys.entries.contains(crypto::SecureKeyStore::mkSlot(scope)); }));
    EXPECT_FALSE(keys.entries.contains(crypto::SecureKeyStore::refreshSlot(scope)));
    EXPECT_TRUE(db().uidByContent(QStringLiteral("kept after disconnect")));
    // Unlike a switch to another account, a disconnect leaves the outbox and the cursors as they
    // were.
    EXPECT_EQ(db().pendingCount(), queued);
    EXPECT_EQ(readFile(dir.file(QStringLiteral("cursor.txt"))), cursors);

    // Open connections have to close before the count is taken, or a request still under way could
    // raise it later.
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
    const int requests = server.requestCount();
    // Ten steps of one minute instead of one jump, with events handled in between, so a timer that
    // re-arms itself would get its turn each time.
    for (int minute = 0; minute < 10; ++minute) {
        time.advance(60'000);
        QCoreApplication::processEvents();
    }
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), requests);

    // Nothing is left to restore at the next start.
    restart();
    EXPECT_FALSE(bound());
}

// The stopped restore leaves the engine unbound, so the scope to delete has to come from
// config.json, and it must be read before that file is removed.
TEST_F(BindingRestoreTest, DisconnectAfterAStoppedRestoreDeletesTheScopeNamedInTheFile) {
    const QString scope = storeDeviceBinding(server.baseUrl());
    keys.entries.remove(crypto::SecureKeyStore::mkSlot(scope)); // the restore stops
    await(repo->accounts().binding().restore());
    ASSERT_FALSE(bound());
    repo->accounts().binding().disconnect();
    EXPECT_FALSE(QFile::exists(configPath()));
    ASSERT_TRUE(waitUntil([&] { return keys.deletes.contains(crypto::SecureKeyStore::refreshSlot(scope)); }));
    // Checked in the record of deletions, since the test removed this entry itself and its absence
    // from `entries` would prove nothing.
    EXPECT_TRUE(keys.deletes.contains(crypto::SecureKeyStore::mkSlot(scope)));
    EXPECT_FALSE(keys.entries.contains(crypto::SecureKeyStore::refreshSlot(scope)));
}

TEST_F(BindingRestoreTest, AConnectWaitsForTheSlotDeletionsOfADisconnect) {
    HeldDeletesKeyStore slowKeys;
    build(slowKeys);
    connectAnn();
    // The same account gets the same scope on reconnecting, so the old deletions and the new
    // writes aim at the same slots.
    const QString scope = hostedScope();
    repo->accounts().binding().disconnect();
    server.clearRequests();
    // Started without awaiting: it can't finish until releaseDeletes() is called further down, so
    // awaiting it here would block the test.
    test::Pending<test::Done> again(test::finished(
        binding().connectSupabase(kEmail, QStringLiteral("pw-123456"), QString::fromLatin1(test::kPassphrase))));
    // The connect unwraps the key from the account's parameters, then must not write the slots while the
    // disconnect is still deleting them.
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("GET /keyparams")) == 1; }));
    const int writes = slowKeys.writes;
    // Success means the wait runs out: for 1.5 seconds no slot may be written. The count is
    // compared with the one just taken because the first connect has already written its slots.
    EXPECT_FALSE(waitUntil([&] { return slowKeys.writes > writes; }, 1'500));
    EXPECT_FALSE(again.done());
    slowKeys.releaseDeletes();
    ASSERT_TRUE(again.wait(30'000));
    EXPECT_FALSE(again.error());
    EXPECT_TRUE(slowKeys.entries.contains(crypto::SecureKeyStore::mkSlot(scope)))
        << "the disconnect's late deletion must not remove the new binding's key";
    EXPECT_TRUE(slowKeys.entries.contains(crypto::SecureKeyStore::refreshSlot(scope)));
}

} // namespace
