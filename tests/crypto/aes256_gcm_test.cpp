/*
 * Checks AES-256-GCM sealing and opening against known answers, then against damaged or malformed
 * input. Each vector is sealed, compared with the expected bytes and opened again with the same
 * key, nonce and associated data. Failed authentication gives std::nullopt, while input of an
 * impossible length throws CryptoFormatError, and callers have to handle the two separately.
 */
#include "crypto/aes256_gcm.h"

#include "crypto/crypto_error.h"
#include "hex.h"

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

using test::hex;

// The fields from key on are hex text, decoded by hex() at the point of use.
struct GcmCase {
    const char* name;
    const char* key;
    const char* nonce;
    const char* plaintext;
    const char* aad;
    // The ciphertext is as long as the plaintext and the 16-byte tag follows it. With an empty
    // plaintext, as in case 13, only the tag is left. Keep the digits lower case, because toHex()
    // writes them that way and the comparison is textual.
    const char* ciphertextAndTag;
};

// The AES-256 cases (13 to 16) of the published GCM test vectors (McGrew and Viega, as published
// by NIST).
const GcmCase kCases[] = {
    {"case 13", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "",
     "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case 14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "", "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
    {"case 15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de6"
     "57ba637b391aafd255",
     "",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a"
     "0abcc9f662898015adb094dac5d93471bdec1a502270e3cc6c"},
    {"case 16", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de6"
     "57ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a"
     "0abcc9f66276fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(Aes256Gcm, MatchesPublishedGcmVectors) {
    for (const GcmCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const QByteArray sealed = aes256gcm::seal(hex(c.key), hex(c.nonce), hex(c.plaintext), hex(c.aad));
        EXPECT_EQ(sealed.toHex(), QByteArray(c.ciphertextAndTag));
        // For case 13 this also tells a successful open of an empty message from a failure: an
        // empty byte array is not equal to std::nullopt.
        EXPECT_EQ(aes256gcm::open(hex(c.key), hex(c.nonce), sealed, hex(c.aad)), hex(c.plaintext));
    }
}

TEST(Aes256Gcm, TamperingFailsAuthenticationAndShortInputThrows) {
    // Index 3 is case 16, the only vector with associated data. The checks below depend on its
    // position in the table.
    const GcmCase& c = kCases[3];
    QByteArray sealed = hex(c.ciphertextAndTag);
    // Flips one bit of the first ciphertext byte, 0x52 to 0x53, and leaves the tag as it was.
    sealed[0] = char(sealed[0] ^ 0x01);
    EXPECT_EQ(aes256gcm::open(hex(c.key), hex(c.nonce), sealed, hex(c.aad)), std::nullopt);
    // Here the sealed bytes are intact and only the associated data differs, which must fail in
    // the same way.
    EXPECT_EQ(aes256gcm::open(hex(c.key), hex(c.nonce), hex(c.ciphertextAndTag), "other"), std::nullopt);
    // 15 bytes cannot hold even the 16-byte tag, so this is a format error and not a failed
    // authentication.
    EXPECT_THROW((void)aes256gcm::open(hex(c.key), hex(c.nonce), sealed.first(15), {}), CryptoFormatError);
    // The nonce is cut from 12 bytes to 8.
    EXPECT_THROW((void)aes256gcm::seal(hex(c.key), hex(c.nonce).first(8), {}, {}), CryptoFormatError);
}

} // namespace
} // namespace tesra::crypto
