/*
 * Checks xchacha20poly1305 against a published vector, whose key, nonce, associated data,
 * plaintext and sealed bytes the fixture holds for the tests. They seal and open it as it stands,
 * then change one input at a time. This fixes which outcome belongs to which input: parts of a
 * possible length that do not authenticate give std::nullopt, parts of an impossible length throw
 * CryptoFormatError.
 */
#include "crypto/xchacha20_poly1305.h"

#include "crypto/crypto_error.h"
#include "hex.h"

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

using test::hex;

// draft-irtf-cfrg-xchacha, appendix A.3.1.
struct XChaChaVector : testing::Test {
    const QByteArray plaintext = hex("4c616469657320616e642047656e746c656d656e206f662074686520636c617373206f66202739"
                                     "393a204966204920636f756c64206f6666657220796f75206f6e6c79206f6e652074697020666f"
                                     "7220746865206675747572652c2073756e73637265656e20776f756c642062652069742e");
    const QByteArray aad = hex("50515253c0c1c2c3c4c5c6c7");
    const QByteArray key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const QByteArray nonce = hex("404142434445464748494a4b4c4d4e4f5051525354555657");
    // Ciphertext as long as the plaintext, then the 16-byte Poly1305 tag, which is the last line
    // of hex.
    const QByteArray sealed = hex("bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa644"
                                  "0bf3a82f4eda7e39ae64c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e"
                                  "3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768812f615c68b13b52e"
                                  "c0875924c1c7987947deafd8780acf49");
};

TEST_F(XChaChaVector, SealsAndOpensThePublishedVector) {
    EXPECT_EQ(xchacha20poly1305::seal(key, nonce, plaintext, aad).toHex(), sealed.toHex());
    EXPECT_EQ(xchacha20poly1305::open(key, nonce, sealed, aad), plaintext);
}

TEST_F(XChaChaVector, AnyChangedInputFailsAuthentication) {
    QByteArray flipped = sealed;
    flipped[5] = char(flipped[5] ^ 0x01);
    QByteArray otherKey = key;
    otherKey[0] = char(otherKey[0] ^ 0x80);
    EXPECT_EQ(xchacha20poly1305::open(key, nonce, flipped, aad), std::nullopt);
    EXPECT_EQ(xchacha20poly1305::open(otherKey, nonce, sealed, aad), std::nullopt);
    EXPECT_EQ(xchacha20poly1305::open(key, nonce, sealed, "other"), std::nullopt);
    // The remaining 129 bytes still have room for a tag, so this is a failed authentication and
    // not malformed input.
    EXPECT_EQ(xchacha20poly1305::open(key, nonce, sealed.first(sealed.size() - 1), aad), std::nullopt);
}

TEST_F(XChaChaVector, MalformedInputThrows) {
    // Each length is impossible: 15 bytes are less than a tag, the nonce must have 24 bytes and
    // the key 32.
    EXPECT_THROW((void)xchacha20poly1305::open(key, nonce, sealed.first(15), aad), CryptoFormatError);
    EXPECT_THROW((void)xchacha20poly1305::open(key, nonce.first(12), sealed, aad), CryptoFormatError);
    EXPECT_THROW((void)xchacha20poly1305::seal(key.first(16), nonce, plaintext, aad), CryptoFormatError);
}

} // namespace
} // namespace tesra::crypto
