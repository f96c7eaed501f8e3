/*
 * Checks that storedOnDisk tells written ranges of a file from ranges that touch a hole, and that
 * asking does not disturb reading. A sparse file is built first and the test is skipped where
 * holes cannot be told; an in-memory device serves as the plain case.
 */
#include "util/files/stored_bytes.h"

#include "support/sparse_file.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace tesra::files {
namespace {

constexpr qint64 kBlock = 64 * 1024; // larger than any file system's block, so the hole starts where we say

TEST(StoredOnDisk, TellsWrittenBytesFromAHoleAndLeavesThePositionAlone) {
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("sparse"));
    // Written | hole | written.
    ASSERT_TRUE(test::writeSparseFile(path, QByteArray(kBlock, 'a'), 3 * kBlock));
    {
        // ReadWrite keeps the first block, while WriteOnly alone would truncate the file. The
        // inner scope closes the file, so the bytes are flushed before the holes are looked for.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(2 * kBlock));
        ASSERT_EQ(file.write(QByteArray(kBlock, 'b')), kBlock);
    }
    if (!test::holesTold(path)) GTEST_SKIP() << "this file system does not tell holes apart";

    QFile file(path);
    // Unbuffered, so each read comes from the descriptor's offset.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    ASSERT_EQ(file.read(10), QByteArray(10, 'a'));
    struct Case {
        qint64 from;
        qint64 length;
        bool stored;
    };
    // The hole covers the second block. One byte of it is enough for false, as in 2 * kBlock - 1
    // with length 2, and an empty range counts as stored.
    for (const Case& c : {Case{0, kBlock, true}, Case{0, 0, true}, Case{100, kBlock - 100, true},
                          Case{0, kBlock + 1, false}, Case{kBlock, 10, false}, Case{kBlock + 5, kBlock, false},
                          Case{2 * kBlock, kBlock, true}, Case{2 * kBlock - 1, 2, false}, Case{0, 3 * kBlock, false}}) {
        SCOPED_TRACE(testing::Message() << c.from << " + " << c.length);
        EXPECT_EQ(storedOnDisk(file, c.from, c.length), c.stored);
    }
    // Reading goes on where it was.
    EXPECT_EQ(file.read(10), QByteArray(10, 'a'));
    EXPECT_EQ(file.pos(), 20);
}

TEST(StoredOnDisk, ADeviceInMemoryHoldsAllItsBytes) {
    QBuffer buffer;
    // Zero bytes, so content that looks like a hole still counts as stored.
    buffer.setData(QByteArray(100, '\0'));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(storedOnDisk(buffer, 0, 100));
}

} // namespace
} // namespace tesra::files
