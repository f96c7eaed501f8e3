/*
 * Checks how TesraCrypto wraps a master key under a passphrase and seals items, AI records and
 * blobs under a 32-byte key. The KeyParams tests share one wrapped key made before the first of
 * them runs; the Envelopes tests draw random keys and pass what they seal back to the opens. Some
 * results are also opened with xchacha20poly1305 directly, which pins the stored byte layout and
 * labels and not just a round trip. Two outcomes are kept apart: std::nullopt for data that does
 * not authenticate, CryptoFormatError for malformed input, with the AI open the more lenient one.
 */
#include "crypto/tesra_crypto.h"

#include "crypto/base64.h"
#include "crypto/crypto_error.h"
#include "crypto/secure_random.h"
#include "crypto/sha256.h"
#include "crypto/xchacha20_poly1305.h"
#include "support/coro.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

using json::Object;
using tesra::test::await;

QByteArray decoded(const Object& object, const char* key) {
    return fromBase64(object.value(QString::fromLatin1(key)).toString(), key);
}

// Sealing returns just `n` and `ct`, while openTesraPayload reads the uid from the same object, so
// it is put back here.
Object record(const QString& uid, const Object& envelope) {
    Object r = envelope;
    r.set(QStringLiteral("uid"), uid);
    return r;
}

// One wrap (one 64 MiB derivation) shared by the key-hierarchy tests.
class KeyParams : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The suite shares this one object, so a test that needs other values alters a copy; a
        // change made in place would carry over into later tests.
        s_created = new KeyParamsAndMasterKey(await(TesraCrypto::createKeyParams(QStringLiteral("Tr0ub4dor &3"))));
    }
    static void TearDownTestSuite() { delete s_created; }
    static KeyParamsAndMasterKey* s_created;
};
KeyParamsAndMasterKey* KeyParams::s_created = nullptr;

TEST_F(KeyParams, AreWrittenInTheirFixedOrderAndSizes) {
    const Object& params = s_created->keyParams;
    EXPECT_EQ(params.keys(), QStringList({"v", "salt", "argon2", "mk_nonce", "wrapped_mk", "mk_fp"}));
    EXPECT_EQ(json::write(params.value("v")), "1");
    // 65536 KiB is 64 MiB. Comparing the written JSON, not single numbers, fixes the member order
    // of the record too.
    EXPECT_EQ(json::write(params.value("argon2")), R"({"m_kib":65536,"t":3,"p":4})");
    EXPECT_EQ(decoded(params, "salt").size(), 16);
    EXPECT_EQ(decoded(params, "mk_nonce").size(), 24);
    // The 32-byte master key plus the 16-byte Poly1305 tag: 32 + 16 = 48. The nonce is not part of
    // it; it has its own field.
    EXPECT_EQ(decoded(params, "wrapped_mk").size(), 48);
    EXPECT_EQ(decoded(params, "mk_fp"), TesraCrypto::mkFingerprint(s_created->masterKey));
    EXPECT_EQ(s_created->masterKey.size(), 32);
}

TEST_F(KeyParams, UnwrapOnlyWithTheSamePassphraseAndIgnoresTheStoredArgonRecord) {
    EXPECT_EQ(await(TesraCrypto::unwrapMasterKey(s_created->keyParams, QStringLiteral("Tr0ub4dor &3"))),
              s_created->masterKey);
    // One trailing space makes another passphrase: the text is used untrimmed, and a failed unwrap
    // gives std::nullopt, not an exception.
    EXPECT_EQ(await(TesraCrypto::unwrapMasterKey(s_created->keyParams, QStringLiteral("Tr0ub4dor &3 "))), std::nullopt);

    // Neither the stored Argon2 numbers nor the version steers the unwrap: with 1024 KiB, one pass
    // and version 7 in the record, the same key comes out.
    Object otherNumbers = s_created->keyParams;
    otherNumbers.set(QStringLiteral("argon2"), Object{{"m_kib", 1024}, {"t", 1}, {"p", 1}});
    otherNumbers.set(QStringLiteral("v"), 7);
    EXPECT_EQ(TesraCrypto::unwrapMasterKeySync(otherNumbers, QStringLiteral("Tr0ub4dor &3")), s_created->masterKey);
}

TEST_F(KeyParams, RewrapKeepsOnlyVersionParametersAndFingerprint) {
    // Same key and same passphrase, yet a new salt and nonce for the new wrap, so the wrapped
    // bytes differ as well. `mk_fp` stays because it depends on the master key alone.
    const Object again = await(TesraCrypto::_wrapMk(s_created->masterKey, QStringLiteral("Tr0ub4dor &3")));
    for (const char* same : {"v", "argon2", "mk_fp"})
        EXPECT_EQ(again.value(same), s_created->keyParams.value(same));
    for (const char* differ : {"salt", "mk_nonce", "wrapped_mk"})
        EXPECT_NE(again.value(differ), s_created->keyParams.value(differ)) << differ;
}

TEST_F(KeyParams, MalformedFieldsThrowBeforeAnyDerivation) {
    struct Case {
        const char* name;
        const char* field;
        json::Value value;
    };
    // The short values are valid base64, so they get past decoding and fail on length: 12 bytes
    // where a nonce has 24, 15 where the tag alone takes 16, and a salt of 7.
    const Case cases[] = {
        {"missing salt", "salt", json::Value()},
        {"numeric nonce", "mk_nonce", json::Value(12)},
        {"bad base64", "wrapped_mk", json::Value("not base64!")},
        {"short nonce", "mk_nonce", json::Value(toBase64(QByteArray(12, 'n')))},
        {"short wrapped key", "wrapped_mk", json::Value(toBase64(QByteArray(15, 'w')))},
        {"short salt", "salt", json::Value(toBase64(QByteArray(7, 's')))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object params = s_created->keyParams;
        // A null value in the table means that the field is removed, not that it is set to null.
        if (c.value.isNull())
            params.remove(QString::fromLatin1(c.field));
        else
            params.set(QString::fromLatin1(c.field), c.value);
        // Through the background path too: the error must reach the awaiting coroutine unchanged.
        EXPECT_THROW((void)await(TesraCrypto::unwrapMasterKey(params, QStringLiteral("x"))), CryptoFormatError);
    }
}

// A wrapped value that authenticates but is not a 32-byte key must never be handed out as one.
TEST(MasterKeyWrap, RefusesUnwrappedKeysThatAreNot32Bytes) {
    // Built by hand, since wrapMkSync refuses such a key: the right KEK, nonce and label around 16
    // bytes of payload. The tag is valid, so the std::nullopt comes from the length of the result.
    const QByteArray salt = SecureRandom::bytes(16);
    const QByteArray nonce = SecureRandom::bytes(24);
    const SecretBytes kek = TesraCrypto::deriveKek(QStringLiteral("pw"), salt);
    const QByteArray wrapped = TesraCrypto::_seal(kek.view(), nonce, QByteArray(16, 'k'), "tesra.mkwrap.v1");
    const Object params{
        {"v", 1}, {"salt", toBase64(salt)}, {"mk_nonce", toBase64(nonce)}, {"wrapped_mk", toBase64(wrapped)}};
    EXPECT_EQ(TesraCrypto::unwrapMasterKeySync(params, QStringLiteral("pw")), std::nullopt);
    EXPECT_THROW((void)TesraCrypto::wrapMkSync(SecretBytes(QByteArray(31, 'k')), QStringLiteral("pw")),
                 CryptoFormatError);
}

TEST(SelfHostToken, IsStableBase64UrlAndExactToThePassphrase) {
    const QString token = TesraCrypto::deriveSelfHostToken(QStringLiteral("correct horse"));
    // Pinned: every device must derive this same token from this passphrase, in every build.
    EXPECT_EQ(token.toStdString(), "1OkKUdT1mRNIMssNPfxjOTmIxGrvxrsVL0ZNMQ9rB0s");
    // 32 bytes are 256 bits, which at 6 bits a character take 43 characters of base64url without
    // padding.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(token).hasMatch());
    EXPECT_NE(TesraCrypto::deriveSelfHostToken(QStringLiteral("Correct horse")), token);
    EXPECT_NE(TesraCrypto::deriveSelfHostToken(QStringLiteral("correct horse ")), token);
}

class Envelopes : public testing::Test {
protected:
    const SecretBytes key = SecureRandom::secretBytes(32);
    const SecretBytes otherKey = SecureRandom::secretBytes(32);
    const QString uid = QStringLiteral("0b5c6f2e-uid-a");
    const Object payload{{"uid", "0b5c6f2e-uid-a"}, {"content", "héllo ✓"}, {"tags", json::Array{"a", "b"}}, {"n", 2}};
};

TEST_F(Envelopes, ItemPayloadRoundTripsWithKeyOrder) {
    const Object envelope = await(TesraCrypto::sealTesraPayload(key, uid, payload));
    EXPECT_EQ(envelope.keys(), QStringList({"n", "ct"}));
    EXPECT_EQ(decoded(envelope, "n").size(), 24);
    const std::optional<Object> opened = await(TesraCrypto::openTesraPayload(key, record(uid, envelope)));
    ASSERT_TRUE(opened);
    EXPECT_EQ(json::write(*opened), json::write(payload));
}

TEST_F(Envelopes, EmptyObjectSealsTo18Bytes) {
    // `{}` is 2 bytes of JSON, plus the 16-byte tag: 18.
    EXPECT_EQ(decoded(TesraCrypto::sealTesraPayloadSync(key, uid, {}), "ct").size(), 18);
    EXPECT_EQ(decoded(TesraCrypto::sealAiPayloadSync(key, uid, {}), "ct").size(), 18);
}

// The stored format: XChaCha20-Poly1305 over the compact JSON with "tesra.item.v1:" + uid as associated data.
TEST_F(Envelopes, ItemEnvelopeOpensUnderItsItemLabel) {
    const Object envelope = TesraCrypto::sealTesraPayloadSync(key, uid, payload);
    const auto plain = xchacha20poly1305::open(key.view(), decoded(envelope, "n"), decoded(envelope, "ct"),
                                               "tesra.item.v1:" + uid.toUtf8());
    EXPECT_EQ(plain, json::writeUtf8(payload));
}

TEST_F(Envelopes, ItemOpenGivesNothingWhenAuthenticationFails) {
    const Object envelope = TesraCrypto::sealTesraPayloadSync(key, uid, payload);
    // Both altered ciphertexts are encoded to base64 again and keep more than 16 bytes, so they
    // fail at the tag; a format error would throw instead.
    QByteArray tampered = decoded(envelope, "ct");
    tampered[3] = char(tampered[3] ^ 0x40);
    Object tamperedEnvelope = envelope;
    tamperedEnvelope.set("ct", toBase64(tampered));
    Object truncated = envelope;
    truncated.set("ct", toBase64(decoded(envelope, "ct").chopped(1)));
    const Object aiEnvelope = TesraCrypto::sealAiPayloadSync(key, uid, payload);

    EXPECT_EQ(TesraCrypto::openTesraPayloadSync(key, record("0b5c6f2e-uid-b", envelope)), std::nullopt);
    EXPECT_EQ(TesraCrypto::openTesraPayloadSync(otherKey, record(uid, envelope)), std::nullopt);
    EXPECT_EQ(TesraCrypto::openTesraPayloadSync(key, record(uid, tamperedEnvelope)), std::nullopt);
    EXPECT_EQ(TesraCrypto::openTesraPayloadSync(key, record(uid, truncated)), std::nullopt);
    EXPECT_EQ(TesraCrypto::openTesraPayloadSync(key, record(uid, aiEnvelope)), std::nullopt) << "AI label";
}

TEST_F(Envelopes, AiPayloadRoundTripsAndIsBoundToItsUid) {
    const Object envelope = TesraCrypto::sealAiPayloadSync(key, uid, payload);
    const QString n = envelope.value("n").toString();
    const QString ct = envelope.value("ct").toString();
    const std::optional<Object> opened = TesraCrypto::openAiPayloadSync(key, uid, n, ct);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, payload);
    EXPECT_EQ(TesraCrypto::openAiPayloadSync(key, QStringLiteral("other"), n, ct), std::nullopt);
    EXPECT_EQ(TesraCrypto::openAiPayloadSync(otherKey, uid, n, ct), std::nullopt);
    const Object itemEnvelope = TesraCrypto::sealTesraPayloadSync(key, uid, payload);
    EXPECT_EQ(TesraCrypto::openAiPayloadSync(key, uid, itemEnvelope.value("n").toString(),
                                             itemEnvelope.value("ct").toString()),
              std::nullopt)
        << "item label";
}

// The item open treats malformed records as errors; the AI open answers nothing for the same defects,
// except a nonce of the wrong length.
TEST_F(Envelopes, MalformedInputThrowsForItemsAndGivesNothingForAiRecords) {
    const QString n = toBase64(SecureRandom::bytes(24));
    // Seals with the right key, nonce and label, so the bad plaintext authenticates and the
    // failure comes from the step after it: UTF-8, JSON, or the check for an object.
    const auto sealedText = [&](const QByteArray& plain, const char* label) {
        return toBase64(TesraCrypto::_seal(key.view(), fromBase64(n, "n"), plain, label + uid.toUtf8()));
    };
    struct Case {
        const char* name;
        QString n;
        QString ct;
    };
    const Case cases[] = {
        {"ct not base64", n, QStringLiteral("%%%%")},
        {"n not base64", QStringLiteral("abc"), toBase64(QByteArray(20, 'x'))},
        {"ct under 16 bytes", n, toBase64(QByteArray(15, 'x'))},
        {"plaintext not UTF-8", n, QString()},
        {"plaintext not JSON", n, QString()},
        {"plaintext a JSON array", n, QString()},
    };
    // Runs parallel to `cases` by index. The first three entries are unused, as those cases bring
    // their own `ct`; a new case needs an entry at the same place here.
    const QByteArray plains[] = {{}, {}, {}, QByteArray("\"\xff\""), QByteArray("{oops"), QByteArray("[1]")};
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A null `ct` asks for one sealed from `plains[i]`. Each label needs its own, or the open
        // would fail at the tag before reaching the plaintext.
        const QString itemCt = c.ct.isNull() ? sealedText(plains[i], "tesra.item.v1:") : c.ct;
        const QString aiCt = c.ct.isNull() ? sealedText(plains[i], "tesra.ai.v1:") : c.ct;
        const Object itemRecord{{"uid", uid}, {"n", c.n}, {"ct", itemCt}};
        EXPECT_THROW((void)TesraCrypto::openTesraPayloadSync(key, itemRecord), CryptoFormatError);
        EXPECT_EQ(TesraCrypto::openAiPayloadSync(key, uid, c.n, aiCt), std::nullopt);
    }
    // Valid base64 of the wrong length throws even for AI records, unlike the nonce above that
    // does not decode.
    const QString shortNonce = toBase64(QByteArray(12, 'n'));
    EXPECT_THROW((void)TesraCrypto::openAiPayloadSync(key, uid, shortNonce, toBase64(QByteArray(20, 'x'))),
                 CryptoFormatError);
    // The named field stays in the record but holds the number 5 in place of a text.
    for (const char* missing : {"uid", "n", "ct"}) {
        Object partial = record(uid, TesraCrypto::sealTesraPayloadSync(key, uid, payload));
        partial.set(QString::fromLatin1(missing), 5);
        EXPECT_THROW((void)TesraCrypto::openTesraPayloadSync(key, partial), CryptoFormatError) << missing;
    }
}

TEST_F(Envelopes, BlobIsFortyBytesLongerAndBoundToItsKey) {
    const QByteArray plain = SecureRandom::bytes(1000);
    const QByteArray sealed = await(TesraCrypto::sealBlob(key, QStringLiteral("blob-1"), plain));
    // The 24-byte nonce goes in front and the 16-byte tag behind: 1000 bytes become 1040.
    EXPECT_EQ(sealed.size(), plain.size() + 40);
    EXPECT_EQ(await(TesraCrypto::openBlob(key, QStringLiteral("blob-1"), sealed)), plain);
    EXPECT_EQ(xchacha20poly1305::open(key.view(), sealed.first(24), sealed.sliced(24), "tesra.blob.v1:blob-1"), plain);
    EXPECT_EQ(TesraCrypto::openBlobSync(key, QStringLiteral("blob-2"), sealed), std::nullopt);
    EXPECT_EQ(TesraCrypto::openBlobSync(otherKey, QStringLiteral("blob-1"), sealed), std::nullopt);
}

TEST_F(Envelopes, BlobLengthEdges) {
    const QByteArray emptySealed = TesraCrypto::sealBlobSync(key, QStringLiteral("k"), {});
    ASSERT_EQ(emptySealed.size(), 40);
    // An empty blob opens to an empty array inside the optional, which callers must tell apart
    // from std::nullopt.
    EXPECT_EQ(TesraCrypto::openBlobSync(key, QStringLiteral("k"), emptySealed), QByteArray());
    // Length decides the kind of failure. 23 bytes cannot hold the nonce and give std::nullopt; 30
    // and 39 leave 6 and 15 bytes after it, less than the 16-byte tag, and throw.
    EXPECT_EQ(TesraCrypto::openBlobSync(key, QStringLiteral("k"), emptySealed.first(23)), std::nullopt);
    EXPECT_THROW((void)TesraCrypto::openBlobSync(key, QStringLiteral("k"), emptySealed.first(30)), CryptoFormatError);
    EXPECT_THROW((void)TesraCrypto::openBlobSync(key, QStringLiteral("k"), emptySealed.first(39)), CryptoFormatError);
}

TEST(MasterKeyFingerprint, IsTheLabelledDigestPrefix) {
    const SecretBytes key(QByteArray(32, '\x07'));
    const QByteArray fingerprint = TesraCrypto::mkFingerprint(key);
    // The label is hashed in front of the key, and 8 of the 32 digest bytes are kept.
    EXPECT_EQ(fingerprint, sha256(QByteArray("tesra.mkfp.v1") + QByteArray(32, '\x07')).first(8));
    EXPECT_TRUE(TesraCrypto::fingerprintMatches(key, fingerprint));
    // A correct but shorter prefix does not count as a match.
    EXPECT_FALSE(TesraCrypto::fingerprintMatches(key, fingerprint.first(7)));
    EXPECT_FALSE(TesraCrypto::fingerprintMatches(SecretBytes(QByteArray(32, '\x08')), fingerprint));
}

} // namespace
} // namespace tesra::crypto
