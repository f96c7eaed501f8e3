/*
 * Checks key derivation and key agreement against published vectors, then against properties that
 * hold for fresh keys. HKDF output is compared at several input and output lengths. For X25519,
 * each side combines its own private key with the other's public key, and both must reach the same
 * secret. Secrets come back as SecretBytes, so the tests call exposeCopy before comparing them as
 * hex.
 */
#include "crypto/hkdf_sha256.h"
#include "crypto/x25519.h"

#include "crypto/crypto_error.h"
#include "hex.h"

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

using test::hex;

// RFC 5869 appendix A, test cases 1 to 3.
TEST(HkdfSha256, MatchesRfc5869Vectors) {
    struct Case {
        const char* name;
        QByteArray ikm;
        QByteArray salt;
        QByteArray info;
        qsizetype length;
        const char* okm;
    };
    const QByteArray long1 = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                                 "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f"
                                 "404142434445464748494a4b4c4d4e4f");
    const QByteArray long2 = hex("606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f"
                                 "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"
                                 "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    const QByteArray long3 = hex("b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecf"
                                 "d0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8e9eaebecedeeef"
                                 "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    // HKDF output is built from 32-byte blocks and cut to length: 42 bytes use one block and 10
    // bytes of a second, 82 use two and 18 bytes of a third. The 80-byte salt also exceeds the
    // 64-byte HMAC block, so it is hashed before it serves as a key.
    const Case cases[] = {
        {"basic", QByteArray(22, '\x0b'), hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"), 42,
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"long inputs", long1, long2, long3, 82,
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f"
         "09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {"no salt, no info",
         QByteArray(22, '\x0b'),
         {},
         {},
         42,
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hkdfSha256(c.ikm, c.salt, c.info, c.length).exposeCopy().toHex(), QByteArray(c.okm));
    }
    // The block counter is a single byte, so the longest output is 255 * 32 = 8160 bytes; one more
    // must be refused.
    EXPECT_THROW((void)hkdfSha256("ikm", {}, {}, 8161), CryptoFormatError);
}

// RFC 7748 section 6.1.
TEST(X25519, MatchesRfc7748AndBothSidesAgree) {
    const X25519KeyPair alice = X25519KeyPair::fromPrivateKey(
        SecretBytes(hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb")));
    const X25519KeyPair bob = X25519KeyPair::fromPrivateKey(
        SecretBytes(hex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6")));
    EXPECT_EQ(alice.publicKey.toHex(), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(bob.publicKey.toHex(), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const std::optional<SecretBytes> fromAlice = x25519SharedSecret(alice.privateKey, bob.publicKey);
    // The next line dereferences the optional, so an absent secret has to end the test here.
    ASSERT_TRUE(fromAlice);
    EXPECT_EQ(fromAlice->exposeCopy().toHex(), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(x25519SharedSecret(bob.privateKey, alice.publicKey), fromAlice);

    const X25519KeyPair fresh = X25519KeyPair::generate();
    EXPECT_EQ(x25519SharedSecret(fresh.privateKey, alice.publicKey),
              x25519SharedSecret(alice.privateKey, fresh.publicKey));
}

// The two kinds of refusal differ. A public key of the right length but of low order gives
// nullopt, as its result would not depend on the private key. A public or private key of the wrong
// length throws.
TEST(X25519, RefusesLowOrderPointsAndWrongLengths) {
    const X25519KeyPair own = X25519KeyPair::generate();
    EXPECT_EQ(x25519SharedSecret(own.privateKey, QByteArray(32, '\0')), std::nullopt);
    EXPECT_THROW((void)x25519SharedSecret(own.privateKey, QByteArray(31, '\x09')), CryptoFormatError);
    EXPECT_THROW((void)X25519KeyPair::fromPrivateKey(SecretBytes(QByteArray(16, 'k'))), CryptoFormatError);
}

} // namespace
} // namespace tesra::crypto
