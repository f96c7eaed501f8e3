/*
 * Pins what the base64 writers emit and what the readers accept. The standard form keeps its
 * padding, while the URL form swaps two symbols and drops it. On bad input tryFromBase64 gives
 * nullopt, and fromBase64 throws an error naming the field.
 */
#include "crypto/base64.h"

#include "crypto/crypto_error.h"

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

TEST(Base64, WritesPaddedStandardAndUnpaddedUrlForms) {
    const QByteArray bytes("\xfb\xff\x01", 3);
    EXPECT_EQ(toBase64(bytes), "+/8B");
    EXPECT_EQ(toBase64("a"), "YQ==");
    EXPECT_EQ(toBase64(""), "");
    EXPECT_EQ(toBase64UrlUnpadded(bytes), "-_8B");
    EXPECT_EQ(toBase64UrlUnpadded("a"), "YQ");
    // 32 bytes are ten groups of three (40 symbols) plus two bytes that need three more, so 43.
    EXPECT_EQ(toBase64UrlUnpadded(QByteArray(32, '\xff')).size(), 43);
}

TEST(Base64, ReadsOnlyStrictStandardBase64) {
    EXPECT_EQ(tryFromBase64(u"+/8B"), QByteArray("\xfb\xff\x01", 3));
    EXPECT_EQ(tryFromBase64(u"YQ=="), QByteArray("a"));
    EXPECT_EQ(tryFromBase64(u""), QByteArray());
    // YR== fails because R leaves a set bit in the four unused ones, where YQ== leaves zeros.
    for (const char16_t* bad : {u"YQ", u"YQ=", u"YR==", u"Y Q==", u"-_8B", u"YQ==\n", u"YQ==YQ==", u"é===", u"!!!!"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        EXPECT_EQ(tryFromBase64(bad), std::nullopt);
    }
}

TEST(Base64, StrictReaderNamesTheFieldNotTheValue) {
    try {
        (void)fromBase64(u"c2VjcmV0!", "salt");
        FAIL() << "expected a format error";
    } catch (const CryptoFormatError& e) {
        EXPECT_STREQ(e.what(), "salt is not valid base64");
    }
}

} // namespace
} // namespace tesra::crypto
