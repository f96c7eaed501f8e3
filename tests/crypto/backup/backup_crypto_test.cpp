/*
 * Checks the two layers of backup encryption: a passphrase wrap that holds the backup key, and
 * named parts sealed under that key. The wrap tests share one wrap made before the first of them
 * runs, and check its layout, its opening and its refusal of malformed fields. The part tests open
 * stored bytes and freshly sealed ones, and show that a part is bound to its name through the
 * associated data. Refused input gives std::nullopt in both layers.
 */
#include "crypto/backup/backup_crypto.h"

#include "crypto/base64.h"
#include "crypto/hex.h"
#include "support/coro.h"

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

using crypto::test::hex;
using json::Object;
using tesra::test::await;

const QString kPassphrase = QStringLiteral("correct horse battery staple");

// One wrap (one 64 MiB derivation) shared by the tests that need a real one.
class BackupWrap : public testing::Test {
protected:
    // GoogleTest calls this once before the suite's first test, not once per test, which is what
    // keeps the costly derivation to a single run. await gives back the finished result of the
    // asynchronous call.
    static void SetUpTestSuite() { s_created = new BackupWrapAndKey(await(BackupCrypto::createWrap(kPassphrase))); }
    static void TearDownTestSuite() { delete s_created; }
    // Owned by the suite: set in SetUpTestSuite and freed in TearDownTestSuite. The tests share
    // the object, so none may change it.
    static BackupWrapAndKey* s_created;
};
BackupWrapAndKey* BackupWrap::s_created = nullptr;

TEST_F(BackupWrap, IsWrittenInItsFixedOrderAndOpensOnlyWithItsPassphrase) {
    const Object& wrap = s_created->wrap;
    // Compares the keys as an ordered list, so moving a field fails the test even if its value is
    // unchanged.
    EXPECT_EQ(wrap.keys(), QStringList({"v", "salt", "argon2", "bk_nonce", "wrapped_bk"}));
    EXPECT_EQ(json::write(wrap.value("v")), "1");
    EXPECT_EQ(json::write(wrap.value("argon2")), R"({"m_kib":65536,"t":3,"p":4})");
    EXPECT_EQ(fromBase64(wrap.value("salt").toString(), "salt").size(), 16);
    EXPECT_EQ(fromBase64(wrap.value("bk_nonce").toString(), "bk_nonce").size(), 24);
    // 48 bytes are the 32-byte key plus a 16-byte tag.
    EXPECT_EQ(fromBase64(wrap.value("wrapped_bk").toString(), "wrapped_bk").size(), 48);
    EXPECT_EQ(s_created->key.size(), 32);

    EXPECT_EQ(await(BackupCrypto::unwrapBk(wrap, kPassphrase)), s_created->key);
    // One added space must make a different passphrase, so the input may not be trimmed before
    // derivation. A wrong passphrase is an empty result, not an exception.
    EXPECT_EQ(await(BackupCrypto::unwrapBk(wrap, kPassphrase + u' ')), std::nullopt);
}

TEST_F(BackupWrap, MalformedWrapsGiveNothingRatherThanAnError) {
    struct Case {
        const char* name;
        const char* field;
        json::Value value; // null: the field is removed
    };
    // Each row spoils one field and leaves the rest valid: missing, of the wrong type, not base64,
    // or too short. The short ones are valid base64 of 20 bytes where 48 belong, and of 12 where
    // 24 belong.
    const Case cases[] = {
        {"no bk_nonce", "bk_nonce", json::Value()},
        {"numeric salt", "salt", json::Value(16)},
        {"salt not base64", "salt", json::Value("not base64!")},
        {"short sealed key", "wrapped_bk", json::Value(toBase64(QByteArray(20, 'x')))},
        {"short nonce", "bk_nonce", json::Value(toBase64(QByteArray(12, 'x')))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Edits a copy, so that the next row and the other tests still start from the intact wrap.
        Object wrap = s_created->wrap;
        if (c.value.isNull())
            wrap.remove(QString::fromLatin1(c.field));
        else
            wrap.set(QString::fromLatin1(c.field), c.value);
        // The field parser has to refuse the wrap by itself, and the unwrap that follows has to
        // report the same fault as an empty result.
        EXPECT_FALSE(BackupWrapFields::from(wrap));
        EXPECT_EQ(BackupCrypto::unwrapBkSync(wrap, kPassphrase), std::nullopt);
    }
}

// These bytes were sealed once with a fixed key and nonce; they open only while every build forms the
// associated data from the same label texts, which every backup ever written depends on.
TEST(BackupCrypto, LabelTextsArePinnedBySealedParts) {
    const SecretBytes key(hex("000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0"));
    struct Case {
        QString part;
        const char* sealed;
        QByteArray plain;
    };
    // Each sealed value starts with the same 24-byte nonce, 64 to 7b. The rest is as long as the
    // plain text plus a 16-byte tag: the 13 bytes of the manifest text give 29. The last row seals
    // the key under itself.
    const Case cases[] = {
        {BackupCrypto::manifestPart(),
         "6465666768696a6b6c6d6e6f707172737475767778797a7b07518fd58d5de0ede912a70edb492ab939e48960202040cb8a5f2a08d6",
         R"({"version":1})"},
        {BackupCrypto::blobPart(QStringLiteral("k1")),
         "6465666768696a6b6c6d6e6f707172737475767778797a7b1e1f96d2df4cf0f6e243589bb95f9f008d6fe38818adeaeaf55f",
         "blob bytes"},
        {BackupCrypto::keyWrapPart(),
         "6465666768696a6b6c6d6e6f707172737475767778797a7b7c72fbb3fb2b8f858f399734aa62b3c64baa4062f039dca7944c7ebc3743"
         "660f1b14486705442ec266461e492fd87b75",
         key.exposeCopy()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part.toStdString());
        // If this fails after a change to a label, restore the label; sealing new bytes for the
        // table would hide that existing backups no longer open.
        EXPECT_EQ(BackupCrypto::open(key, c.part, hex(c.sealed)), c.plain);
    }
    // The fingerprint is 8 bytes long and is pinned here as well.
    EXPECT_EQ(BackupCrypto::keyFingerprint(key), hex("d442d7051474ed1d"));
    // The associated data is a fixed prefix followed by the part's name, and a blob's name carries
    // its own id after "blob:".
    EXPECT_EQ(BackupCrypto::_aad(BackupCrypto::keyWrapPart()), "tesra.backup.v1:bkwrap");
    EXPECT_EQ(BackupCrypto::_aad(BackupCrypto::blobPart(QStringLiteral("a1"))), "tesra.backup.v1:blob:a1");
}

TEST(BackupCrypto, APartOpensOnlyUnderItsOwnNameAndKey) {
    const SecretBytes key(QByteArray(32, '\x07'));
    const QByteArray sealed = BackupCrypto::seal(key, BackupCrypto::blobPart(QStringLiteral("k1")), "plain");
    // The 5 bytes of "plain" grow by 40: a 24-byte nonce and a 16-byte tag.
    EXPECT_EQ(sealed.size(), 5 + 40);
    EXPECT_EQ(BackupCrypto::open(key, BackupCrypto::blobPart(QStringLiteral("k1")), sealed), QByteArray("plain"));

    QByteArray flipped = sealed;
    // Index 30 lies beyond the 24-byte nonce, so the change hits the sealed data and not the
    // nonce.
    flipped[30] = char(flipped[30] ^ 1);
    // Each row departs from the successful open above in one respect only, so a refusal can be put
    // down to that one. The 39 bytes of the last row are one short of nonce plus tag, and unlike
    // in the bare AES-GCM functions, too short an input is not an exception here.
    const struct {
        const char* name;
        SecretBytes key;
        QString part;
        QByteArray sealed;
    } refused[] = {
        {"other name", key, BackupCrypto::blobPart(QStringLiteral("k2")), sealed},
        {"manifest name", key, BackupCrypto::manifestPart(), sealed},
        {"other key", SecretBytes(QByteArray(32, '\x08')), BackupCrypto::blobPart(QStringLiteral("k1")), sealed},
        {"flipped byte", key, BackupCrypto::blobPart(QStringLiteral("k1")), flipped},
        {"under 40 bytes", key, BackupCrypto::blobPart(QStringLiteral("k1")), sealed.left(39)},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(BackupCrypto::open(r.key, r.part, r.sealed), std::nullopt);
    }
}

} // namespace
} // namespace tesra::crypto
