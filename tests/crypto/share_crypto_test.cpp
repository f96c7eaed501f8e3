#include "crypto/share_crypto.h"

#include "crypto/aes256_gcm.h"
#include "support/coro.h"

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

// A link's opener only has the fragment, the share id and the wire: check that is enough, and that the
// wire opens for no other share id.
TEST(ShareCrypto, WireOpensWithTheFragmentKeyUnderTheShareId) {
    const json::Object payload{{"kind", "string"}, {"content", "héllo"}, {"title", nullptr}};
    const SealedShare share = tesra::test::await(ShareCrypto::seal("c2hhcmUtaWQtMTIzNA", payload));

    EXPECT_EQ(share.keyFragment.size(), 43);
    EXPECT_FALSE(share.keyFragment.contains(u'='));
    EXPECT_EQ(share.wire.size(), json::writeUtf8(payload).size() + 28);

    const QByteArray key = QByteArray::fromBase64(share.keyFragment.toLatin1(), QByteArray::Base64UrlEncoding);
    ASSERT_EQ(key.size(), 32);
    const QByteArray nonce = share.wire.first(12);
    const QByteArray sealed = share.wire.sliced(12);
    EXPECT_EQ(aes256gcm::open(key, nonce, sealed, "tesra.share.v1:c2hhcmUtaWQtMTIzNA"), json::writeUtf8(payload));
    EXPECT_EQ(aes256gcm::open(key, nonce, sealed, "tesra.share.v1:other"), std::nullopt);
}

TEST(ShareCrypto, EverySealHasItsOwnKeyAndNonce) {
    const SealedShare a = ShareCrypto::sealSync("id", {});
    const SealedShare b = ShareCrypto::sealSync("id", {});
    EXPECT_NE(a.keyFragment, b.keyFragment);
    EXPECT_NE(a.wire.first(12), b.wire.first(12));
    EXPECT_EQ(ShareCrypto::_b64url(QByteArray("\xfb\xff", 2)), "-_8");
}

} // namespace
} // namespace tesra::crypto
