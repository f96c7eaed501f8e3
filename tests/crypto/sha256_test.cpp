/*
 * Compares SHA-256 digests with published values and checks that hashing two parts equals hashing
 * them joined.
 */
#include "crypto/sha256.h"

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

// FIPS 180-2 examples, plus the empty message.
TEST(Sha256, MatchesFipsExamples) {
    struct Case {
        QByteArray message;
        const char* digest;
    };
    // The 56-byte message leaves no room for the padding and length in its 64-byte block, so a
    // second one is needed. The million bytes fill exactly 15625 blocks.
    const Case cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // Cut to 20 bytes so that a failure does not print a million letters.
        SCOPED_TRACE(c.message.left(20).constData());
        EXPECT_EQ(sha256(c.message).toHex(), QByteArray(c.digest));
    }
}

TEST(Sha256, TwoPartsHashAsTheirConcatenation) { EXPECT_EQ(sha256("ab", "c"), sha256("abc")); }

} // namespace
} // namespace tesra::crypto
