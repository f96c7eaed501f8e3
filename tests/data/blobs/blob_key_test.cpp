#include "data/blobs/blob_key.h"

#include <gtest/gtest.h>

#include <QString>

using namespace tesra::blobs;

TEST(BlobKeyTest, OnlyPlainNamesAreSafe) {
    // Letters of any script are names the item format allows; only what could leave the folder, name a derived
    // file or not be a file name at all is refused.
    for (const char* good : {"att_1", "a b", "\u00e9t\u00e9", "\u043a\u043b\u044e\u0447-\u00e9", "\U0001F600-key"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(isSafeBlobKey(QString::fromUtf8(good)));
        EXPECT_TRUE(isSafeAttachmentId(QString::fromUtf8(good)));
    }
    EXPECT_TRUE(isSafeBlobKey(QStringLiteral("0b1c2d3e-4f50-4617-8a9b-0c1d2e3f4a5b")));
    for (const char* bad : {"", "..", "../x", "a/b", "a\\b", "a.png", "/etc/passwd", "a\nb", "a\x7f", "a\u0085"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(isSafeBlobKey(QString::fromUtf8(bad)));
        EXPECT_FALSE(isSafeAttachmentId(QString::fromUtf8(bad)));
    }
    const QChar lone[] = {QChar(u'a'), QChar(0xD83D)};
    EXPECT_FALSE(isSafeBlobKey(QStringView(lone, 2)));
    EXPECT_FALSE(isSafeBlobKey(QString(1, QChar(0xDE00)) + u'a'));
    EXPECT_FALSE(isSafeBlobKey(QString(1, u'\0')));
    // The bound is in bytes of the file name: 64 two-byte letters fit, 65 do not.
    EXPECT_TRUE(isSafeBlobKey(QString(128, u'a')));
    EXPECT_FALSE(isSafeBlobKey(QString(129, u'a')));
    EXPECT_TRUE(isSafeBlobKey(QString(64, QChar(0x00E9))));
    EXPECT_FALSE(isSafeBlobKey(QString(65, QChar(0x00E9))));
}
