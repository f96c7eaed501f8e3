#include "crypto/argon2id.h"

#include "crypto/crypto_error.h"
#include "hex.h"

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

using test::hex;
using test::repeated;

// RFC 9106 section 5.3: Argon2id, m = 32 KiB, t = 3, p = 4, with secret and associated data. Passing proves
// the lanes really are 4 (one lane, as in libsodium's pwhash, gives another tag).
TEST(Argon2id, MatchesRfc9106Vector) {
    const Argon2Params rfc{.memoryKib = 32, .passes = 3, .lanes = 4, .outputBytes = 32};
    const SecretBytes tag =
        argon2id(repeated('\x01', 32), repeated('\x02', 16), rfc, repeated('\x03', 8), repeated('\x04', 12));
    EXPECT_EQ(tag.exposeCopy().toHex(), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

TEST(Argon2id, RefusesSaltsUnderEightBytes) {
    const Argon2Params small{.memoryKib = 32, .passes = 1, .lanes = 4, .outputBytes = 32};
    EXPECT_THROW((void)argon2id("pw", "1234567", small), CryptoFormatError);
    EXPECT_EQ(argon2id("pw", "12345678", small).size(), 32);
}

} // namespace
} // namespace tesra::crypto
