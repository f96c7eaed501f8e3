/*
 * Checks the pairing primitives of PairingCrypto against random keys and against values rebuilt
 * from plain SHA-256 and HKDF. Sealing is tested by opening with a wrong key, pairing id or role.
 * Key agreement is tested by running deriveChannel from both ends with one channel key and
 * comparing the results. The derivations that other devices must reproduce are spelled out here
 * with their literal labels instead of constants from the code under test, so a changed label or
 * field order makes a comparison fail.
 */
#include "data/account/pairing/pairing_crypto.h"
#include "data/account/pairing/pairing_errors.h"

#include "crypto/crockford.h"
#include "crypto/hkdf_sha256.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace tesra::account {
namespace {

QByteArray sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

TEST(PairingCryptoTest, SealedMessagesOpenOnlyUnderTheirKeyAndLabel) {
    const crypto::SecretBytes key = PairingCrypto::randomChannelKey();
    const crypto::SecretBytes other = PairingCrypto::randomChannelKey();
    const QByteArray publicKey = PairingCrypto::newEphemeral().publicKey;
    const QByteArray sealed = PairingCrypto::sealPub(key, QStringLiteral("p1"), publicKey);
    // The sealed form is the plaintext plus a fixed overhead. The empty message further down puts
    // that overhead at 40 bytes, so a 32-byte public key seals to 72.
    EXPECT_EQ(sealed.size(), 32 + PairingCrypto::kSealedOverhead);
    EXPECT_EQ(PairingCrypto::openPub(key, QStringLiteral("p1"), sealed), publicKey);
    EXPECT_FALSE(PairingCrypto::openPub(other, QStringLiteral("p1"), sealed));
    EXPECT_FALSE(PairingCrypto::openPub(key, QStringLiteral("p2"), sealed)) << "bound to its pairing id";
    EXPECT_FALSE(PairingCrypto::openMk(key, QStringLiteral("p1"), sealed)) << "bound to its role";
    QByteArray tampered = sealed;
    // One flipped bit inside the 72 bytes must make the whole message fail to open, rather than
    // yield a damaged key.
    tampered[30] = char(tampered[30] ^ 1);
    EXPECT_FALSE(PairingCrypto::openPub(key, QStringLiteral("p1"), tampered));

    // 40 bytes is an empty message with its nonce and tag; anything shorter cannot be one.
    const QByteArray empty = PairingCrypto::seal(key.view(), "label", {});
    ASSERT_EQ(empty.size(), 40);
    // Success with nothing inside differs from failure: this result holds a value, an empty array,
    // while the 39-byte input below gives no value at all.
    EXPECT_EQ(PairingCrypto::open(key.view(), "label", empty), QByteArray());
    EXPECT_FALSE(PairingCrypto::open(key.view(), "label", empty.left(39)));
}

TEST(PairingCryptoTest, MasterKeyMessageIsVersionedJson) {
    const crypto::SecretBytes ckey = PairingCrypto::randomChannelKey();
    const crypto::SecretBytes master = PairingCrypto::randomChannelKey();
    const auto opened =
        PairingCrypto::openMk(ckey, QStringLiteral("p1"), PairingCrypto::sealMk(ckey, QStringLiteral("p1"), master));
    ASSERT_TRUE(opened);
    // The comparison is on exact bytes, so the field order and the absence of spaces are part of
    // the message format, not just the JSON values.
    EXPECT_EQ(*opened, "{\"v\":1,\"mk\":\"" + master.exposeCopy().toBase64() + "\"}");
}

TEST(PairingCryptoTest, BothRolesAgreeOnKeyAndComparisonCode) {
    const crypto::SecretBytes channelKey = PairingCrypto::randomChannelKey();
    const auto trusted = PairingCrypto::newEphemeral();
    const auto fresh = PairingCrypto::newEphemeral();
    const QString id = QStringLiteral("0123abcd");
    // Both sides pass the new device's public key first and the trusted device's last, whichever
    // side is computing. What differs is how the shared secret is reached: own private key with
    // the peer's public key, which comes out the same from either end.
    const auto trustedSide = PairingCrypto::deriveChannel(
        channelKey, fresh.publicKey, id, PairingCrypto::sharedSecret(trusted.privateKey, fresh.publicKey),
        trusted.publicKey);
    const auto newSide = PairingCrypto::deriveChannel(channelKey, fresh.publicKey, id,
                                                      PairingCrypto::sharedSecret(fresh.privateKey, trusted.publicKey),
                                                      trusted.publicKey);
    EXPECT_EQ(trustedSide.sas, newSide.sas);
    EXPECT_EQ(trustedSide.ckey, newSide.ckey);
    // The agreed key must be a derived one. If it equalled the channel key, the exchange of
    // ephemeral keys would have added nothing to it.
    EXPECT_FALSE(trustedSide.ckey == channelKey);
}

// The comparison code and the agreed key as every device computes them, written out from their definition
// with the label texts themselves: a changed label or order would stop this desktop pairing with any other.
TEST(PairingCryptoTest, ComparisonCodeIsFourZeroPaddedDigitsOfTheAgreedDigest) {
    // These three inputs stay fixed. The shared secret and the new device's key are hashed from
    // the round number, so a run repeats exactly.
    const crypto::SecretBytes channelKey(QByteArray(32, '\x07'));
    const QString id = QStringLiteral("5c0ffee0");
    const QByteArray trustedPublic(32, '\x09');
    int padded = 0;
    // About one code in a hundred lies below 100, so two of them are expected after some 200
    // rounds. The limit ends the loop if they do not turn up.
    for (int round = 0; round < 20'000 && padded < 2; ++round) {
        const crypto::SecretBytes shared(sha256(QByteArray::number(round)));
        const QByteArray newPublic = sha256("new" + QByteArray::number(round));
        const auto channel = PairingCrypto::deriveChannel(channelKey, newPublic, id, shared, trustedPublic);
        const QByteArray digest =
            sha256("tesra.pair.sas.v1" + newPublic + trustedPublic + shared.exposeCopy() + channelKey.exposeCopy());
        // The first four digest bytes are read with the highest first: 00 00 01 2C gives 300 and
        // the code "0300". The quint8 casts keep a negative char from spreading its sign into the
        // higher bits.
        const quint32 number = (quint32(quint8(digest[0])) << 24) | (quint32(quint8(digest[1])) << 16) |
                               (quint32(quint8(digest[2])) << 8) | quint32(quint8(digest[3]));
        ASSERT_EQ(channel.sas, QString::number(number % 10'000).rightJustified(4, u'0'));
        if (number % 10'000 < 100) ++padded; // e.g. "0042"
        if (round == 0) {
            // The key input is the shared secret followed by the channel key, with the pairing id
            // as salt and the label as info. One round is enough, as the derivation does not
            // change between rounds.
            const crypto::SecretBytes expected = crypto::hkdfSha256(shared.exposeCopy() + channelKey.exposeCopy(),
                                                                    id.toUtf8(), "tesra.pair.chan.v1", 32);
            EXPECT_EQ(channel.ckey, expected);
        }
    }
    EXPECT_EQ(padded, 2) << "no code below 100 came up to show the padding";
}

TEST(PairingCryptoTest, CodeDerivationsUseTheFixedLabels) {
    const QString account = QStringLiteral("user-1");
    EXPECT_EQ(PairingCrypto::accountHint(account), crypto::Crockford::encode(sha256("tesra.code.hint.v1:user-1")));
    const QString core = QStringLiteral("2ABCDEFGHJKMNPQRXY");
    EXPECT_EQ(PairingCrypto::codeChecksum(core),
              crypto::Crockford::encode(sha256("tesra.code.sum.v1:" + core.toUtf8())).left(2));
    // One typed core yields both the public id and the secret key. They share input and salt and
    // differ by the info text, "id" or "key". The 16 id bytes become 32 hex digits.
    const auto derived = PairingCrypto::deriveCode(core);
    EXPECT_EQ(
        derived.pairingId,
        QString::fromLatin1(crypto::hkdfSha256(core.toUtf8(), "tesra.code.salt.v1", "id", 16).exposeCopy().toHex()));
    EXPECT_EQ(derived.channelKey, crypto::hkdfSha256(core.toUtf8(), "tesra.code.salt.v1", "key", 32));
}

TEST(PairingCryptoTest, LowOrderOrMisSizedPeerKeyIsABadChannelKey) {
    const auto own = PairingCrypto::newEphemeral();
    // One peer has the right length and two do not. The three must end in the same error text, and
    // an exception of another type would escape the catch and fail the test.
    for (const QByteArray& peer : {QByteArray(32, '\0'), QByteArray(31, '\x05'), QByteArray()}) {
        try {
            (void)PairingCrypto::sharedSecret(own.privateKey, peer);
            ADD_FAILURE() << "accepted a peer key of " << peer.size() << " bytes";
        } catch (const PairingFormatError& e) {
            EXPECT_STREQ(e.what(), "bad pubkey on channel");
        }
    }
}

} // namespace
} // namespace tesra::account
