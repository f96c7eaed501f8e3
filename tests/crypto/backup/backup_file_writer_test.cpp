/*
 * Writes small backups into memory through BackupFileWriter and checks the bytes it puts down. The
 * layout test has the writer produce a whole file, then walks it with one shared offset that each
 * parsing helper moves on, so every field is found only by the lengths before it. Sealed parts are
 * opened again with the key they were written with, since their bytes can't be compared directly
 * with the plain text. The remaining tests cover lengths too large for their fields and a sink
 * that fails during a write.
 */
#include "crypto/backup/backup_file_writer.h"

#include "crypto/backup/backup_crypto.h"
#include "crypto/backup/backup_format_exception.h"
#include "crypto/hex.h"
#include "support/backup_files.h"
#include "support/coro.h"
#include "support/failing_device.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

using crypto::test::hex;
using tesra::test::await;

const SecretBytes kKey(QByteArray(32, '\x2a'));
// Only carried into the header and compared there as text: the tests hand kKey to the writer and
// to open directly, so no key is derived from this.
const json::Object kWrap{{"v", 1}, {"salt", "c2FsdA=="}};

// Reads a big-endian number of `size` bytes at `at` and moves past it.
quint64 number(const QByteArray& bytes, qsizetype& at, int size) {
    // Bytes 01 02 give 0x01, then 0x0102 = 258. The quint8 cast keeps a byte such as FF from being
    // sign-extended and setting all the higher bits.
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    at += size;
    return value;
}

// The offset moves by the full count even when mid returns fewer bytes at the end, so a cut part
// leaves it beyond the size and the final offset checks fail.
QByteArray take(const QByteArray& bytes, qsizetype& at, qsizetype count) {
    const QByteArray part = bytes.mid(at, count);
    at += count;
    return part;
}

// Writes a whole file into memory through the writer.
QByteArray written(const json::Object& manifest, const QList<std::pair<QString, QByteArray>>& blobs) {
    // The buffer writes into these bytes through a pointer, so they are declared before the writer
    // that takes over the sink and outlive it.
    QByteArray bytes;
    auto sink = std::make_unique<QBuffer>(&bytes);
    sink->open(QIODevice::WriteOnly);
    BackupFileWriter writer = await(BackupFileWriter::create(std::move(sink), kKey, tesra::test::backupHeader(kWrap)));
    await(writer.writeManifestJson(json::writeUtf8(json::Value(manifest))));
    for (const auto& [name, plain] : blobs)
        await(writer.writeBlob(name, plain));
    await(writer.close());
    return bytes;
}

TEST(BackupFileWriter, WritesMagicPlainHeaderSealedManifestAndRecordsInOrder) {
    const json::Object manifest = tesra::test::backupManifest(json::Array{json::Object{{"uid", "u1"}}});
    const QByteArray bytes = written(manifest, {{"k2", "second"}, {"k1", "first"}});

    qsizetype at = 0;
    EXPECT_EQ(take(bytes, at, 12), hex("54 45 53 52 41 56 41 55 4C 54 31 0A"));
    const QByteArray header = R"({"v":1,"created_at":"2025-01-02T03:04:05.000Z","device":"workstation",)"
                              R"("wrap":{"v":1,"salt":"c2FsdA=="}})";
    // mid leaves the offset alone, so the next line reads the same length again. The header is 103
    // bytes, which fits the last of the four length bytes.
    EXPECT_EQ(bytes.mid(at, 4), hex("00 00 00") + char(header.size()));
    // The length is read while the arguments are evaluated, so take already starts behind the four
    // length bytes.
    EXPECT_EQ(take(bytes, at, qsizetype(number(bytes, at, 4))), header);
    const QByteArray sealedManifest = take(bytes, at, qsizetype(number(bytes, at, 4)));
    EXPECT_EQ(BackupCrypto::open(kKey, BackupCrypto::manifestPart(), sealedManifest),
              QByteArray(R"({"version":1,"exported_at":"2025-01-02T03:04:05.000Z","device":"workstation",)"
                         R"("items":[{"uid":"u1"}]})"));
    // k2 is expected before k1: records keep the order of the writeBlob calls and aren't sorted by
    // name.
    for (const auto& [name, plain] : {std::pair{"k2", "second"}, std::pair{"k1", "first"}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(take(bytes, at, qsizetype(number(bytes, at, 2))), QByteArray(name));
        const qsizetype length = qsizetype(number(bytes, at, 4));
        // Sealing adds 40 bytes, so the 6 bytes of "second" are stored as 46.
        EXPECT_EQ(length, qsizetype(strlen(plain)) + 40);
        EXPECT_EQ(BackupCrypto::open(kKey, BackupCrypto::blobPart(QString::fromLatin1(name)), take(bytes, at, length)),
                  QByteArray(plain));
    }
    EXPECT_EQ(at, bytes.size()); // no trailer
}

TEST(BackupFileWriter, AnEmptyVaultIsMagicHeaderAndManifestOnly) {
    const QByteArray bytes = written(tesra::test::backupManifest({}), {});
    qsizetype at = 12;
    // The right side runs first, so the header's length is added to an offset already past the
    // length field.
    at += qsizetype(number(bytes, at, 4));
    const QByteArray sealed = take(bytes, at, qsizetype(number(bytes, at, 4)));
    EXPECT_EQ(at, bytes.size());
    EXPECT_TRUE(BackupCrypto::open(kKey, BackupCrypto::manifestPart(), sealed)->endsWith(R"("items":[]})"));
}

TEST(BackupFileWriter, LengthsAreBigEndianAndNeverWrap) {
    EXPECT_EQ(BackupFileWriter::_u32(0x01020304), hex("01020304"));
    EXPECT_EQ(BackupFileWriter::_u32(0xFFFFFFFF), hex("FFFFFFFF"));
    EXPECT_EQ(BackupFileWriter::_u16(0x0102), hex("0102"));
    EXPECT_THROW((void)BackupFileWriter::_u32(0x100000000), std::length_error);
    EXPECT_THROW((void)BackupFileWriter::_u16(0x10000), std::length_error);

    // A name its 2-byte length cannot say is refused before any of its record is written.
    QByteArray bytes;
    auto sink = std::make_unique<QBuffer>(&bytes);
    sink->open(QIODevice::WriteOnly);
    BackupFileWriter writer = await(BackupFileWriter::create(std::move(sink), kKey, json::Object{}));
    await(writer.writeManifestJson(json::writeUtf8(json::Value(tesra::test::backupManifest({})))));
    // The manifest is already in the buffer, so this is where the next record begins.
    const qsizetype before = bytes.size();
    EXPECT_THROW(await(writer.writeBlob(QString(65'536, u'n'), "x")), std::length_error);
    EXPECT_EQ(bytes.size(), before);
    // The refusal leaves the writer usable, and 65,535 is the longest name two bytes can state.
    await(writer.writeBlob(QString(65'535, u'n'), "x"));
    EXPECT_EQ(bytes.mid(before, 2), hex("FFFF"));
}

TEST(BackupFileWriter, ASinkThatFailsIsReportedWithItsOwnText) {
    auto sink = std::make_unique<tesra::test::FailingDevice>(200);
    sink->open(QIODevice::WriteOnly);
    // Stays outside the try, so a failure already at the header isn't mistaken for the expected
    // one.
    BackupFileWriter writer = await(BackupFileWriter::create(std::move(sink), kKey, json::Object{}));
    try {
        await(writer.writeBlob(QStringLiteral("k1"), QByteArray(500, 'b')));
        FAIL() << "the write should fail";
    } catch (const BackupIoError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"device full")) << e.what();
    }
}

} // namespace
} // namespace tesra::crypto
