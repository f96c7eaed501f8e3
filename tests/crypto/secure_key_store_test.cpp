#include "crypto/keychain/secure_key_store.h"

#include "crypto/base64.h"
#include "crypto/crypto_error.h"
#include "crypto/secure_random.h"
#include "fakes/keychain/in_memory_key_store.h"
#include "support/coro.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <utility>

namespace tesra::crypto {
namespace {

using tesra::test::await;

TEST(SecureKeyStoreScope, IsThirtyTwoHexDigitsOfTheJoinedDigest) {
    const QString scope = SecureKeyStore::scopeFor("https://sync.example.com", "supabase:user-1");
    EXPECT_EQ(scope, "b17efd9475d5f71abd250a362789b281");
    EXPECT_NE(SecureKeyStore::scopeFor("https://sync.example.com", "supabase:user-2"), scope);
    EXPECT_NE(SecureKeyStore::scopeFor("https://other.example.com", "supabase:user-1"), scope);
    const QString odd = SecureKeyStore::scopeFor("", "ünïcode\n");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(odd).hasMatch()) << odd.toStdString();
    EXPECT_EQ(SecureKeyStore::mkSlot(scope), "tesra.vault.mk:" + scope);
    EXPECT_EQ(SecureKeyStore::refreshSlot(scope), "tesra.session.refresh:" + scope);
}

class KeySlots : public testing::Test {
protected:
    InMemoryKeyStore store;
    const QString scopeA = SecureKeyStore::scopeFor("https://a.example", "user-a");
    const QString scopeB = SecureKeyStore::scopeFor("https://a.example", "user-b");
    const SecretBytes keyA = SecureRandom::secretBytes(32);
    const SecretBytes keyB = SecureRandom::secretBytes(32);
};

TEST_F(KeySlots, MasterKeysAreStoredAsBase64PerScope) {
    await(store.putMasterKey(scopeA, keyA));
    await(store.putMasterKey(scopeB, keyB));
    EXPECT_EQ(store.entries.value("tesra.vault.mk:" + scopeA), toBase64(keyA.view()));
    EXPECT_EQ(await(store.getMasterKey(scopeA)), keyA);
    EXPECT_EQ(await(store.getMasterKey(scopeB)), keyB);

    await(store.deleteMasterKey(scopeA));
    EXPECT_EQ(await(store.getMasterKey(scopeA)), std::nullopt);
    EXPECT_EQ(await(store.getMasterKey(scopeB)), keyB);
}

TEST_F(KeySlots, RefreshTokensAreKeptAsGivenPerScope) {
    await(store.putRefreshToken(scopeA, "token a"));
    await(store.putRefreshToken(scopeB, "token b"));
    EXPECT_EQ(await(store.getRefreshToken(scopeA)), "token a");
    await(store.deleteRefreshToken(scopeB));
    EXPECT_EQ(await(store.getRefreshToken(scopeB)), std::nullopt);
    EXPECT_EQ(await(store.getRefreshToken(scopeA)), "token a");
    EXPECT_EQ(store.deletes, QStringList({"tesra.session.refresh:" + scopeB}));
}

// A damaged or foreign value must read as "no key", never as a wrong key that would seal with garbage.
TEST_F(KeySlots, DamagedOrWrongLengthValuesReadAsNoKey) {
    const QString slot = SecureKeyStore::mkSlot(scopeA);
    for (const QString& value : {QStringLiteral("not base64 at all"), toBase64(QByteArray(31, 'k')),
                                 toBase64(QByteArray(33, 'k')), QString(), toBase64(keyA.view()).chopped(1)}) {
        SCOPED_TRACE(value.toStdString());
        store.entries.insert(slot, value);
        store.entries.insert(SecureKeyStore::kBackupKeySlot, value);
        EXPECT_EQ(await(store.getMasterKey(scopeA)), std::nullopt);
        EXPECT_EQ(await(store.getBackupKey()), std::nullopt);
    }
    EXPECT_THROW(await(store.putMasterKey(scopeA, SecretBytes(QByteArray(16, 'k')))), CryptoFormatError);
    EXPECT_THROW(await(store.putBackupKey(SecretBytes())), CryptoFormatError);
}

TEST_F(KeySlots, BackupKeyIsOneSlotForEveryAccount) {
    await(store.putBackupKey(keyA));
    await(store.putMasterKey(scopeA, keyB));
    await(store.deleteMasterKey(scopeA));
    EXPECT_EQ(store.writes, QStringList({"tesra.backup.bk", "tesra.vault.mk:" + scopeA}));
    EXPECT_EQ(await(store.getBackupKey()), keyA);
}

TEST_F(KeySlots, KeychainFailuresReachTheCaller) {
    store.failing = true;
    EXPECT_THROW(await(store.getMasterKey(scopeA)), KeychainError);
    EXPECT_THROW(await(store.putRefreshToken(scopeA, "t")), KeychainError);
}

// Runs against the throw-away gnome-keyring that tests/support/with-keyring.sh starts.
TEST(KeychainKeyStore, StoresReadsAndDeletesInTheRealKeychain) {
    if (qEnvironmentVariableIsEmpty("TESRA_IN_KEYRING")) GTEST_SKIP() << "needs with-keyring.sh";
    const std::unique_ptr<SecureKeyStore> store = SecureKeyStore::forPlatform();
    const QString scope = SecureKeyStore::scopeFor("https://keychain.test", SecureRandom::bytes(8).toHex());
    const SecretBytes key = SecureRandom::secretBytes(32);

    EXPECT_EQ(await(store->getMasterKey(scope)), std::nullopt);
    await(store->putMasterKey(scope, key));
    await(store->putRefreshToken(scope, "refresh-token"));
    EXPECT_EQ(await(store->getMasterKey(scope)), key);
    EXPECT_EQ(await(store->getRefreshToken(scope)), "refresh-token");

    const SecretBytes replacement = SecureRandom::secretBytes(32);
    await(store->putMasterKey(scope, replacement));
    EXPECT_EQ(await(store->getMasterKey(scope)), replacement);

    await(store->deleteMasterKey(scope));
    await(store->deleteMasterKey(scope)); // deleting an empty slot is not an error
    EXPECT_EQ(await(store->getMasterKey(scope)), std::nullopt);
    EXPECT_EQ(await(store->getRefreshToken(scope)), "refresh-token");
    await(store->deleteRefreshToken(scope));
}

// The secret service's unique name on the session bus, asked as another client would; empty while none owns it.
QString secretServiceOwner() {
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus.GetNameOwner"), QStringLiteral("string:org.freedesktop.secrets")});
    if (!ask.waitForFinished(5000) || ask.exitCode() != 0) return {};
    const QRegularExpressionMatch name =
        QRegularExpression(QStringLiteral("string \"([^\"]+)\"")).match(QString::fromUtf8(ask.readAllStandardOutput()));
    return name.hasMatch() ? name.captured(1) : QString();
}

bool loginKeyringShown() {
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
               QStringLiteral("org.freedesktop.DBus.Properties.Get"),
               QStringLiteral("string:org.freedesktop.Secret.Service"), QStringLiteral("string:Collections")});
    return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("collection/login");
}

// Starts the login keyring's daemon, in place of the one on the bus when there is one, and waits until a daemon
// other than `before` shows the login keyring.
::testing::AssertionResult startKeyringDaemon(const QString& before) {
    QProcess daemon;
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--replace"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!daemon.waitForStarted(5000)) return ::testing::AssertionFailure() << "gnome-keyring-daemon did not start";
    daemon.write("tesra-test"); // the password with-keyring.sh gave the login keyring
    daemon.closeWriteChannel();
    if (!daemon.waitForFinished(20'000)) return ::testing::AssertionFailure() << "gnome-keyring-daemon hangs";
    const bool back = QTest::qWaitFor(
        [&] {
            const QString now = secretServiceOwner();
            return !now.isEmpty() && now != before && loginKeyringShown();
        },
        20'000);
    return back ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the keyring daemon did not come";
}

// Stores a hint again; the first try after the daemon changed may still find the old session, the next one must
// not. The failure's text when neither stored it.
std::optional<std::string> storedAgain(SecureKeyStore& store, const QString& slot) {
    std::optional<std::string> lastFailure;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            await(store.putHint(slot, QStringLiteral("after")));
            return std::nullopt;
        } catch (const KeychainError& error) {
            lastFailure = error.what();
        }
    }
    return lastFailure;
}

// The keyring daemon started again (as a desktop does when its first keyring is made after a failed try): the
// session the store's connection opened is gone with the old daemon. The next try must reach the new one.
TEST(KeychainKeyStore, ReachesTheSecretServiceAgainAfterItRestarted) {
    if (qEnvironmentVariableIsEmpty("TESRA_IN_KEYRING")) GTEST_SKIP() << "needs with-keyring.sh";
    const std::unique_ptr<SecureKeyStore> store = SecureKeyStore::forPlatform();
    const QString slot = QStringLiteral("tesra.test.restart.") + SecureRandom::bytes(4).toHex();
    await(store->putHint(slot, QStringLiteral("before")));
    const QString before = secretServiceOwner();
    ASSERT_FALSE(before.isEmpty());

    ASSERT_TRUE(startKeyringDaemon(before));
    const std::optional<std::string> failure = storedAgain(*store, slot);
    ASSERT_FALSE(failure) << *failure;
    EXPECT_NO_THROW(await(store->getBackupKey())) << "reads reach it too";
}

// The process that owns a unique name on the session bus; none when the bus does not say.
std::optional<qint64> processOf(const QString& uniqueName) {
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
               QStringLiteral("string:") + uniqueName});
    if (!ask.waitForFinished(5000) || ask.exitCode() != 0) return std::nullopt;
    const QRegularExpressionMatch pid =
        QRegularExpression(QStringLiteral("uint32 (\\d+)")).match(QString::fromUtf8(ask.readAllStandardOutput()));
    return pid.hasMatch() ? std::optional(pid.captured(1).toLongLong()) : std::nullopt;
}

// The keyring daemon went away and nothing on the bus starts another: every slot operation says that no keyring
// service runs (not that a keyring refused), and once a daemon runs again the store reaches it.
TEST(KeychainKeyStore, SaysWhenNoSecretServiceRuns) {
    if (qEnvironmentVariableIsEmpty("TESRA_IN_KEYRING")) GTEST_SKIP() << "needs with-keyring.sh";
    const std::unique_ptr<SecureKeyStore> store = SecureKeyStore::forPlatform();
    const QString slot = QStringLiteral("tesra.test.gone.") + SecureRandom::bytes(4).toHex();
    await(store->putHint(slot, QStringLiteral("before")));
    const QString before = secretServiceOwner();
    ASSERT_FALSE(before.isEmpty());
    const std::optional<qint64> daemon = processOf(before);
    ASSERT_TRUE(daemon);
    ASSERT_EQ(::kill(pid_t(*daemon), SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return secretServiceOwner().isEmpty(); }, 20'000)) << "the daemon stays";

    const std::pair<const char*, std::function<void()>> operations[] = {
        {"read", [&] { await(store->getBackupKey()); }},
        {"write", [&] { await(store->putHint(slot, QStringLiteral("while gone"))); }},
        {"delete", [&] { await(store->deleteMasterKey(SecureKeyStore::scopeFor(QStringLiteral("a"), slot))); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        try {
            operation();
            ADD_FAILURE() << "no keychain failure";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error.cause(), KeychainError::Cause::unavailable) << error.what();
        }
    }

    ASSERT_TRUE(startKeyringDaemon(before));
    const std::optional<std::string> failure = storedAgain(*store, slot);
    EXPECT_FALSE(failure) << *failure;
}

} // namespace
} // namespace tesra::crypto
