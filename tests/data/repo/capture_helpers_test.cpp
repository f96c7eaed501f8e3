/*
 * Checks the parts that capture is built from, each without a repository or a store: the sampled
 * hash of a byte array, the reading of image headers and types, and the memory of what was
 * captured last. The hash is compared with a plain loop written out here, so the sampling step is
 * checked by a separate computation. The memory takes its times as plain milliseconds, so expiry
 * can be tested to the millisecond without a clock.
 */
#include "data/repo/capture/capture_memory.h"
#include "data/repo/capture/item_fields.h"
#include "data/repo/capture/sampled_hash.h"

#include "support/image_bytes.h"

#include <gtest/gtest.h>

using namespace tesra::repo;

namespace {

// The hash written out over the chosen indices, to compare the sampling against.
qint64 hashOver(const QByteArray& bytes, qint64 step) {
    // The length seeds the hash, so an empty array gives 0. The mask after each step keeps the
    // value below 2^31, so multiplying by 31 cannot overflow.
    qint64 h = bytes.size();
    for (qint64 i = 0; i < bytes.size(); i += step)
        h = (h * 31 + quint8(bytes[i])) & 0x7FFFFFFF;
    return h;
}

QByteArray pattern(int n) {
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

} // namespace

TEST(SampledHashTest, ReadsEveryByteOfShortArraysAndEvenlySpacedBytesOfLongOnes) {
    EXPECT_EQ(sampledHash({}), 0);
    EXPECT_EQ(sampledHash(pattern(100)), hashOver(pattern(100), 1));
    EXPECT_EQ(sampledHash(pattern(6'400)), hashOver(pattern(6'400), 100));
    QByteArray unsampled = pattern(6'400);
    // At a step of 100 the samples are bytes 0, 100, 200 and so on: a change at 150 goes unseen,
    // one at 200 does not.
    unsampled[150] = 'x';
    EXPECT_EQ(sampledHash(unsampled), sampledHash(pattern(6'400)));
    unsampled[200] = 'x';
    EXPECT_NE(sampledHash(unsampled), sampledHash(pattern(6'400)));
    EXPECT_LT(sampledHash(QByteArray(1'000'000, '\xff')), 0x80000000LL);
}

TEST(ItemFieldsTest, PngDimensionsNeedTheWholeHeader) {
    // The length is given because the literal holds zero bytes. The last eight bytes are
    // big-endian: 0x0500 is 1280 and 0x02D0 is 720.
    QByteArray header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x05\0\0\0\x02\xd0", 24);
    EXPECT_EQ(pngDimensions(header), QSize(1280, 720));
    EXPECT_FALSE(pngDimensions(header.left(23)));
    header[1] = 'Q';
    EXPECT_FALSE(pngDimensions(header));
}

TEST(ItemFieldsTest, ImagesKeepTheirTrueType) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* mime;
    };
    for (const Case& c : {Case{"png", QByteArray("\x89PNG\r\n\x1a\nrest"), "image/png"},
                          Case{"jpeg", QByteArray("\xff\xd8\xff\xe1rest"), "image/jpeg"},
                          Case{"gif", QByteArray("GIF89a..."), "image/gif"},
                          Case{"webp", QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
                          Case{"unreadable", QByteArray("not an image"), "application/octet-stream"}}) {
        SCOPED_TRACE(c.name);
        const StoredImage stored = storedImage(c.bytes);
        EXPECT_EQ(stored.mime, QString::fromLatin1(c.mime));
        EXPECT_EQ(stored.bytes, c.bytes);
    }
}

TEST(ItemFieldsTest, UnknownImageFormatsBecomePng) {
    const QByteArray ppm = tesra::test::imageBytes("PPM");
    ASSERT_FALSE(ppm.isEmpty());
    const StoredImage stored = storedImage(ppm);
    EXPECT_EQ(stored.mime, QStringLiteral("image/png"));
    // The header must give the size of the source picture, so a mere change of the type would not
    // pass.
    EXPECT_EQ(pngDimensions(stored.bytes), QSize(3, 2));
}

TEST(CaptureMemoryTest, RecentBlobsExpireAfterFiveSeconds) {
    CaptureMemory memory;
    memory.rememberRecentBlob(1, QStringLiteral("a"), 1'000);
    memory.rememberRecentBlob(2, QStringLiteral("b"), 2'000);
    EXPECT_EQ(memory.recentBlobUid(1, 6'000), QStringLiteral("a"));
    // The lookup at 6,001 also drops the expired entry, which leaves only the second blob in the
    // list.
    EXPECT_FALSE(memory.recentBlobUid(1, 6'001));
    EXPECT_EQ(memory.recentBlobs.size(), 1);
    memory.rememberBlob(2, QStringLiteral("b"));
    memory.rememberText(QStringLiteral("t"), 7);
    memory.forgetLast();
    EXPECT_FALSE(memory.lastBlobHash || memory.lastBlobUid || memory.lastCapturedText || memory.lastRichHash);
    // Forgetting the last capture leaves the recent window alone, so the second blob is still
    // found.
    EXPECT_EQ(memory.recentBlobUid(2, 6'001), QStringLiteral("b"));
}

// The memory tells the same text from another however long it is, and keeps no long text alive: a copy of tens of
// megabytes held only to be compared with the next one would keep the program that much larger until then.
TEST(CaptureMemoryTest, TellsTheLastTextFromOthersAndHoldsNoLongOne) {
    const qsizetype longSize = 3 * RememberedText::kKeptWhole;
    struct Case {
        const char* name;
        QString remembered;
        QString other;
    };
    const Case cases[] = {
        {"short", QStringLiteral("quarterly figures"), QStringLiteral("quarterly figurez")},
        {"long, last character differs", QString(longSize, u'a'), QString(longSize - 1, u'a') + u'b'},
        {"long, one character more", QString(longSize, u'a'), QString(longSize + 1, u'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureMemory memory;
        QString remembered = c.remembered;
        // The string needs its own buffer here, or the check for sharing below would see the case
        // table's reference instead of the memory's.
        remembered.detach();
        memory.rememberText(remembered, 7);
        // A fresh copy of the characters makes sure that the match comes from the content and not
        // from a shared buffer.
        EXPECT_TRUE(memory.isLastText(QString(c.remembered.constData(), c.remembered.size()), 7));
        EXPECT_FALSE(memory.isLastText(c.remembered, 8)) << "other formatting";
        EXPECT_FALSE(memory.isLastText(c.other, 7));
        if (remembered.size() > RememberedText::kKeptWhole) {
            EXPECT_TRUE(remembered.isDetached()) << "the memory shares the long text";
        }
    }
}
