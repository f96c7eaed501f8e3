#include "crypto/backup/backup_file_reader.h"

#include "crypto/backup/backup_crypto.h"
#include "crypto/backup/backup_file_writer.h"
#include "crypto/backup/backup_format_exception.h"
#include "models/item_size_limit.h"
#include "support/backup_files.h"
#include "support/coro.h"
#include "support/file_io.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace tesra::crypto {
namespace {

using tesra::test::await;
using tesra::test::BackupParts;

const QString kPassphrase = QStringLiteral("backup passphrase");

// A device that remembers the largest read asked of it, to show that a hostile length never makes the
// reader ask for more than the file holds.
template <typename Device>
class Recording final : public Device {
public:
    template <typename... Args>
    explicit Recording(qint64& largestRead, Args&&... args)
        : Device(std::forward<Args>(args)...), m_largest(largestRead) {}

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        m_largest = std::max(m_largest, maxSize);
        return Device::readData(data, maxSize);
    }

private:
    qint64& m_largest;
};

std::unique_ptr<QIODevice> recordingBuffer(const QByteArray& bytes, qint64& largestRead) {
    auto buffer = std::make_unique<Recording<QBuffer>>(largestRead);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// Files that would keep a record-by-record walk busy for minutes end well within this, on a loaded machine too.
constexpr qint64 kPathologicalBoundMs = 60'000;

// The memory the process holds in pages now.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

std::unique_ptr<QIODevice> recordingFile(const QString& path, qint64& largestRead) {
    auto file = std::make_unique<Recording<QFile>>(largestRead, path);
    file->open(QIODevice::ReadOnly);
    return file;
}

// How an open went: one of these two, or the sentence of the format exception.
const QString kOpens = QStringLiteral("(opens)");
const QString kWrongPassphrase = QStringLiteral("(wrong passphrase)");

// A wrap, a key and a small two-record file, made once (one derivation) for every test.
class BackupReading : public testing::Test {
protected:
    static void SetUpTestSuite() { s_wrap = new BackupWrapAndKey(await(BackupCrypto::createWrap(kPassphrase))); }
    static void TearDownTestSuite() { delete s_wrap; }
    static BackupWrapAndKey* s_wrap;

    static json::Object manifest() {
        return tesra::test::backupManifest(json::Array{json::Object{{"uid", "u1"}, {"blob_key", "k1"}},
                                                       json::Object{{"uid", "u2"}, {"blob_key", "k2"}},
                                                       json::Object{{"uid", "u3"}}});
    }
    // The manifest with items for these blob keys as well: a record whose key the manifest does not name is one
    // too many.
    static json::Object manifestNaming(const QStringList& keys) {
        json::Object named = manifest();
        json::Array items = named.value("items").toArray();
        for (const QString& key : keys)
            items.append(json::Object{{"uid", QStringLiteral("u-") + key}, {"blob_key", key}});
        named.set("items", items);
        return named;
    }
    static BackupParts goodParts(const json::Object& sealedManifest = manifest()) {
        return tesra::test::sealedBackup(s_wrap->key, s_wrap->wrap, sealedManifest,
                                         {{"k1", "first"}, {"k2", "second"}});
    }
    static QByteArray headerWith(const std::function<void(json::Object&)>& change) {
        json::Object header = tesra::test::backupHeader(s_wrap->wrap);
        change(header);
        return json::writeUtf8(json::Value(header));
    }
    static QByteArray sealedBlob(const QString& name, const QByteArray& plain) {
        return BackupCrypto::seal(s_wrap->key, BackupCrypto::blobPart(name), plain);
    }

    // Opens the bytes and reports how it went, with the largest read the reader asked for.
    static std::string outcomeOf(const QByteArray& bytes, const QString& passphrase, qint64& largestRead) {
        try {
            BackupFileReader reader = await(BackupFileReader::open(recordingBuffer(bytes, largestRead), passphrase));
            await(reader.close());
            return kOpens.toStdString();
        } catch (const BackupWrongPassphrase&) {
            return kWrongPassphrase.toStdString();
        } catch (const BackupFormatException& e) {
            return e.sentence().toStdString();
        }
    }
    // The file at `path` is refused at open as damaged, and the reader asked for no read of a megabyte or more.
    static void expectRefusedAsDamageUnread(const QString& path) {
        qint64 largestRead = 0;
        try {
            BackupFileReader reader = await(BackupFileReader::open(recordingFile(path, largestRead), kPassphrase));
            await(reader.close());
            ADD_FAILURE() << "should be refused";
        } catch (const BackupFormatException& e) {
            EXPECT_EQ(e.sentence(), BackupFormatException::kDamaged);
        }
        EXPECT_LT(largestRead, 1 << 20);
    }
};
BackupWrapAndKey* BackupReading::s_wrap = nullptr;

TEST_F(BackupReading, HostileFilesAreRefusedWithTheirSentenceAndNoReadBeyondTheFile) {
    using F = BackupFormatException;
    const BackupParts good = goodParts();
    struct Case {
        const char* name;
        std::function<QByteArray()> bytes;
        QString expected;
        QString passphrase = kPassphrase;
    };
    const auto changed = [good](const std::function<void(BackupParts&)>& change) {
        return [good, change] {
            BackupParts parts = good;
            change(parts);
            return parts.bytes();
        };
    };
    const Case cases[] = {
        {"11 bytes", [good] { return good.bytes().left(11); }, F::kNotABackup},
        {"wrong magic", changed([](BackupParts& p) { p.magic = "TESRAVAULT2\n"; }), F::kNotABackup},
        {"cut inside H", [good] { return good.bytes().left(14); }, F::kDamaged},
        {"H = 0xFFFFFFFF", changed([](BackupParts& p) { p.headerLength = 0xFFFFFFFF; }), F::kDamaged},
        {"header not UTF-8", changed([](BackupParts& p) { p.header = "{\"v\":1,\"device\":\"\xff\"}"; }), F::kDamaged},
        {"header not an object", changed([](BackupParts& p) { p.header = "[1]"; }), F::kDamaged},
        {"header nested 10,000 deep",
         changed([](BackupParts& p) { p.header = QByteArray(10'000, '[') + QByteArray(10'000, ']'); }), F::kDamaged},
        {"v 2 with a wrong passphrase",
         changed([](BackupParts& p) { p.header = headerWith([](json::Object& h) { h.set("v", 2); }); }),
         F::kNewerVersion, QStringLiteral("wrong")},
        {"v as text", changed([](BackupParts& p) { p.header = headerWith([](json::Object& h) { h.set("v", "1"); }); }),
         F::kDamaged},
        {"wrap without bk_nonce", changed([](BackupParts& p) {
             p.header = headerWith([](json::Object& h) {
                 json::Object wrap = s_wrap->wrap;
                 wrap.remove("bk_nonce");
                 h.set("wrap", wrap);
             });
         }),
         F::kDamaged},
        {"wrap not an object",
         changed([](BackupParts& p) { p.header = headerWith([](json::Object& h) { h.set("wrap", "x"); }); }),
         F::kDamaged},
        // From here on each case costs one passphrase derivation.
        {"no v", changed([](BackupParts& p) { p.header = headerWith([](json::Object& h) { h.remove("v"); }); }),
         kOpens},
        {"wrong passphrase", [good] { return good.bytes(); }, kWrongPassphrase, QStringLiteral("wrong")},
        {"a manifest byte flipped", changed([](BackupParts& p) { p.manifest[50] = char(p.manifest[50] ^ 0x01); }),
         F::kDamaged},
        {"M past the end", changed([](BackupParts& p) {
             p.records.clear();
             p.manifestLength = quint64(p.manifest.size()) + 1;
         }),
         F::kDamaged},
        {"cut inside the last record", [good] { return good.bytes().chopped(5); }, F::kDamaged},
        {"a name that is not UTF-8", changed([](BackupParts& p) { p.records[1].name = "k\xff"; }), F::kDamaged},
        {"zeros after the records, not a whole number of records",
         [good] { return good.bytes() + QByteArray(6 * 1000 + 4, '\0'); }, F::kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.bytes();
        qint64 largestRead = 0;
        EXPECT_EQ(outcomeOf(bytes, c.passphrase, largestRead), c.expected.toStdString());
        EXPECT_LE(largestRead, bytes.size());
    }
}

TEST_F(BackupReading, RecordsAreReadByNameAndEachIsBoundToItsName) {
    const json::Object named = manifestNaming({QStringLiteral("a"), QStringLiteral("b")});
    BackupParts parts = goodParts(named);
    parts.records.append({"a", sealedBlob(QStringLiteral("a"), "alpha")});
    parts.records.append({"b", sealedBlob(QStringLiteral("b"), "beta")});
    std::swap(parts.records[2].name, parts.records[3].name);
    parts.records[1].sealed[45] = char(parts.records[1].sealed[45] ^ 0x01); // k2
    parts.records.append({"k1", sealedBlob(QStringLiteral("k1"), "later")});

    qint64 largestRead = 0;
    BackupFileReader reader = await(BackupFileReader::open(recordingBuffer(parts.bytes(), largestRead), kPassphrase));
    EXPECT_EQ(reader.manifest(), named);
    EXPECT_EQ(await(reader.blob(QStringLiteral("k1"))), QByteArray("later")); // a name twice: the later wins
    EXPECT_EQ(await(reader.blob(QStringLiteral("missing"))), std::nullopt);
    for (const char* name : {"k2", "a", "b"}) {
        SCOPED_TRACE(name);
        try {
            (void)await(reader.blob(QString::fromLatin1(name)));
            ADD_FAILURE() << "should fail verification";
        } catch (const BackupFormatException& e) {
            EXPECT_EQ(e.sentence(), BackupFormatException::kTampered);
        }
    }
    await(reader.close());
}

// Records the format allows but the writer never puts down: a record written twice (a writer that retried it), one no
// item names (bytes a copying tool appended), one without a name, zeros behind the records. Each file opens, and
// every blob its items name reads back, the later record of a name met twice.
TEST_F(BackupReading, RecordsTheFormatAllowsOpenWithEveryBlobTheItemsName) {
    const BackupParts good = goodParts();
    struct Case {
        const char* name;
        std::function<void(BackupParts&)> change;
        QByteArray appended;
        QByteArray k1 = "first";
    };
    const Case cases[] = {
        {"a record repeated", [](BackupParts& p) { p.records.insert(1, p.records[0]); }, {}},
        {"a name twice, the later wins",
         [](BackupParts& p) {
             p.records.append({"k1", sealedBlob(QStringLiteral("k1"), "retried")});
         },
         {},
         "retried"},
        {"a record no item names",
         [](BackupParts& p) {
             p.records.insert(1, {"stray", sealedBlob(QStringLiteral("stray"), "stray")});
         },
         {}},
        {"a record without a name",
         [](BackupParts& p) {
             p.records.insert(1, {"", sealedBlob(QString(), "x")});
         },
         {}},
        {"six zero bytes at the end", {}, QByteArray(6, '\0')},
        {"a thousand empty records at the end", {}, QByteArray(6 * 1000, '\0')},
        {"empty records between records",
         [](BackupParts& p) {
             p.records.insert(1, {"", ""});
             p.records.insert(1, {"", ""});
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupParts parts = good;
        if (c.change) c.change(parts);
        const QByteArray bytes = parts.bytes() + c.appended;
        qint64 largestRead = 0;
        BackupFileReader reader = await(BackupFileReader::open(recordingBuffer(bytes, largestRead), kPassphrase));
        EXPECT_EQ(reader.manifest(), manifest());
        EXPECT_EQ(await(reader.blob(QStringLiteral("k1"))), c.k1);
        EXPECT_EQ(await(reader.blob(QStringLiteral("k2"))), QByteArray("second"));
        EXPECT_LE(largestRead, bytes.size());
        await(reader.close());
    }
}

TEST_F(BackupReading, AFileCutBetweenRecordsOpensWithTheRecordsBeforeTheCut) {
    BackupParts parts = goodParts();
    parts.records.removeLast();
    tesra::test::TempDir dir;
    const QString file = dir.file(QStringLiteral("cut.tesravault"));
    ASSERT_TRUE(tesra::test::writeFile(file, parts.bytes()));

    BackupFileReader reader = await(BackupFileReader::open(file, kPassphrase));
    EXPECT_EQ(await(reader.blob(QStringLiteral("k1"))), QByteArray("first"));
    EXPECT_EQ(await(reader.blob(QStringLiteral("k2"))), std::nullopt);
    await(reader.close());
}

// A record longer than any item's blob: reading it would take its whole declared length in memory (several at once
// during a restore), so it is refused before anything is allocated.
TEST_F(BackupReading, ARecordLongerThanTheLargestItemIsRefusedUnread) {
    const qint64 length = models::kLargestItemBytes + 41;
    QByteArray head = goodParts(manifestNaming({QStringLiteral("huge")})).bytes();
    head += BackupFileWriter::_u16(4) + QByteArray("huge") + BackupFileWriter::_u32(quint64(length));
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("huge.tesravault"));
    {
        // Written out, not a hole, which the index refuses by itself.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(head), head.size());
        const QByteArray piece(1 << 20, 'x');
        for (qint64 left = length; left > 0; left -= piece.size())
            ASSERT_EQ(file.write(piece.constData(), std::min<qint64>(left, piece.size())),
                      std::min<qint64>(left, piece.size()));
    }

    BackupFileReader reader = await(BackupFileReader::open(path, kPassphrase));
    EXPECT_EQ(await(reader.blob(QStringLiteral("k1"))), QByteArray("first"));
    try {
        (void)await(reader.blob(QStringLiteral("huge")));
        ADD_FAILURE() << "should be refused";
    } catch (const BackupFormatException& e) {
        // Read, it would fail verification instead.
        EXPECT_EQ(e.sentence(), BackupFormatException::kDamaged);
    }
    await(reader.close());
}

// A sparse file declares what it does not hold: a length of a gigabyte over a hole costs a few kilobytes on the
// disk. Each is refused before anything of that length is allocated or read (under the tests' allocation limit a
// gigabyte would end the run).
TEST_F(BackupReading, LengthsOverAHoleOrPastTheirBoundAreRefusedUnread) {
    constexpr qint64 kGiB = qint64(1) << 30;
    const BackupParts good = goodParts();
    const auto manifestStart = [&good] { return qint64(12 + 4 + good.header.size() + 4); };
    struct Case {
        const char* name;
        std::function<QByteArray()> head; // the file's first bytes; the rest up to `size` is a hole
        qint64 size;
    };
    const Case cases[] = {
        {"H of a gigabyte over a hole",
         [good] {
             BackupParts p = good;
             p.headerLength = quint64(kGiB);
             return p.bytes().left(16 + 100);
         },
         kGiB + 64},
        {"M of a gigabyte over a hole",
         [good] {
             BackupParts p = good;
             p.manifestLength = quint64(kGiB);
             p.records.clear();
             return p.bytes().left(qsizetype(12 + 4 + p.header.size() + 4) + 100);
         },
         manifestStart() + kGiB + 64},
        {"M past a gigabyte over a hole",
         [good] {
             BackupParts p = good;
             p.manifestLength = quint64(kGiB + 1);
             p.records.clear();
             return p.bytes();
         },
         manifestStart() + kGiB + 64},
    };
    tesra::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("sparse.tesravault"));
        ASSERT_TRUE(tesra::test::writeSparseFile(path, c.head(), c.size));
        // Where the file system cannot tell a hole, only the end of the file bounds a length.
        if (!tesra::test::holesTold(path) && std::string_view(c.name).ends_with("hole")) continue;
        expectRefusedAsDamageUnread(path);
    }
}

// A record within the largest item's size but over a hole fails as damage, unread, rather than filling memory
// with its zeros to fail verification. No writer leaves a hole among the records, so the file is refused at open.
TEST_F(BackupReading, ARecordOverAHoleIsRefusedUnread) {
    const qint64 length = models::kLargestItemBytes;
    QByteArray head = goodParts(manifestNaming({QStringLiteral("hole")})).bytes();
    head += BackupFileWriter::_u16(4) + QByteArray("hole") + BackupFileWriter::_u32(quint64(length));
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("sparse.tesravault"));
    ASSERT_TRUE(tesra::test::writeSparseFile(path, head, head.size() + length));
    if (!tesra::test::holesTold(path)) GTEST_SKIP() << "this file system does not tell holes apart";

    expectRefusedAsDamageUnread(path);
}

// Zeros behind the records read as empty records, six bytes each. A run of them written out is passed at memory speed
// and the file opens with its blobs; a hole of gigabytes that takes no room on the disk is refused as damage before
// it is walked (no writer leaves one). Neither keeps a restore busy: each ends within a bound a walk of one record
// at a time would overrun many times over.
TEST_F(BackupReading, ZerosBehindTheRecordsArePassedAndAHoleIsRefusedQuickly) {
    const QByteArray good = goodParts().bytes();
    tesra::test::TempDir dir;
    {
        SCOPED_TRACE("48 MiB of zeros written");
        const QString path = dir.file(QStringLiteral("zeros.tesravault"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(good), good.size());
            const QByteArray zeros(1 << 20, '\0');
            for (int i = 0; i < 48; ++i)
                ASSERT_EQ(file.write(zeros), zeros.size());
        }
        QElapsedTimer took;
        took.start();
        qint64 largestRead = 0;
        BackupFileReader reader = await(BackupFileReader::open(recordingFile(path, largestRead), kPassphrase));
        EXPECT_LT(took.elapsed(), kPathologicalBoundMs);
        EXPECT_EQ(await(reader.blob(QStringLiteral("k2"))), QByteArray("second"));
        EXPECT_LT(largestRead, 1 << 20);
        await(reader.close());
    }
    {
        SCOPED_TRACE("a hole of 1.5 GiB");
        const QString path = dir.file(QStringLiteral("hole.tesravault"));
        ASSERT_TRUE(tesra::test::writeSparseFile(path, good, good.size() + (qint64(3) << 29)));
        if (!tesra::test::holesTold(path)) GTEST_SKIP() << "this file system does not tell holes apart";
        QElapsedTimer took;
        took.start();
        expectRefusedAsDamageUnread(path);
        EXPECT_LT(took.elapsed(), kPathologicalBoundMs);
    }
}

// Ten million tiny records no item names, each a head and a byte: the file opens, read once at memory speed, and
// none of them is held.
TEST_F(BackupReading, TenMillionTinyRecordsOpenQuicklyInFlatMemory) {
    constexpr int kRecords = 10'000'000;
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tiny.tesravault"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(goodParts().bytes()), goodParts().bytes().size());
        constexpr int kPerPiece = 100'000;
        for (int first = 0; first < kRecords; first += kPerPiece) {
            const QByteArray piece = tesra::test::tinyRecords(first, kPerPiece);
            ASSERT_EQ(file.write(piece), piece.size());
        }
    }
    const qint64 before = residentBytes();
    QElapsedTimer took;
    took.start();
    BackupFileReader reader = await(BackupFileReader::open(path, kPassphrase));
    EXPECT_LT(took.elapsed(), kPathologicalBoundMs);
    EXPECT_LT(residentBytes() - before, qint64(200) << 20);
    EXPECT_EQ(await(reader.blob(QStringLiteral("k1"))), QByteArray("first"));
    EXPECT_EQ(await(reader.blob(QStringLiteral("aaaa"))), std::nullopt);
    await(reader.close());
}

// A restore fetches several blobs at once from worker threads; each must get its own record's bytes.
TEST_F(BackupReading, BlobsReadFromSeveralThreadsAtOnceGetTheirOwnBytes) {
    QStringList names;
    for (int i = 0; i < 24; ++i)
        names.append(QStringLiteral("blob%1").arg(i));
    BackupParts parts = goodParts(manifestNaming(names));
    QHash<QString, QByteArray> plain;
    for (int i = 0; i < 24; ++i) {
        const QString& name = names[i];
        plain.insert(name, QByteArray(4096 + i * 977, char('a' + i)));
        parts.records.append({name.toLatin1(), sealedBlob(name, plain[name])});
    }
    tesra::test::TempDir dir;
    const QString file = dir.file(QStringLiteral("many.tesravault"));
    ASSERT_TRUE(tesra::test::writeFile(file, parts.bytes()));
    BackupFileReader reader = await(BackupFileReader::open(file, kPassphrase));

    const QHash<QString, QByteArray>& expected = plain;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (qsizetype i = 0; i < names.size(); ++i) {
                    const QString& name = names[(i * (t + 1) + round) % names.size()];
                    try {
                        if (reader.blobNow(name) != expected.value(name)) ++wrong;
                    } catch (const std::exception&) {
                        ++wrong; // bytes of another record fail verification
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    await(reader.close());
}

// A header and a manifest are as long as their four-byte lengths say, bounded only by the bytes really on the disk:
// a device label of megabytes (a header no smaller bound would take) is written, and read back from the file.
TEST_F(BackupReading, AHeaderOfMegabytesIsWrittenAndReadBack) {
    json::Object header = tesra::test::backupHeader(s_wrap->wrap);
    header.set("device", QString(3 << 20, u'd'));
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("long-header.tesravault"));
    {
        auto sink = std::make_unique<QFile>(path);
        ASSERT_TRUE(sink->open(QIODevice::WriteOnly));
        BackupFileWriter writer = await(BackupFileWriter::create(std::move(sink), s_wrap->key, header));
        await(writer.writeManifestJson(json::writeUtf8(json::Value(manifest()))));
        await(writer.writeBlob(QStringLiteral("k1"), "first"));
        await(writer.close());
    }
    BackupFileReader reader = await(BackupFileReader::open(path, kPassphrase));
    EXPECT_EQ(reader.manifest(), manifest());
    EXPECT_EQ(await(reader.blob(QStringLiteral("k1"))), QByteArray("first"));
    await(reader.close());
}

TEST_F(BackupReading, FileSystemErrorsPassOnAsThemselves) {
    tesra::test::TempDir dir;
    EXPECT_THROW(await(BackupFileReader::open(dir.file(QStringLiteral("missing.tesravault")), kPassphrase)),
                 BackupIoError);
}

// A backup written by an earlier build, with the passphrase and the items it was written from. It must open
// in every later build: changing a label, the layout or a key order breaks this test.
TEST(BackupGolden, OpensWithItsPassphraseAndGivesItsItemsAndBlobs) {
    const QString folder = QStringLiteral(TESRA_TESTS_DIR "/crypto/backup/golden");
    QFile expectedFile(folder + QStringLiteral("/expected-items.json"));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    const json::Value expected = json::parse(expectedFile.readAll());

    BackupFileReader reader = await(BackupFileReader::open(
        folder + QStringLiteral("/tesra-backup-20250102-0304.tesravault"), QStringLiteral("golden tide lantern 42")));
    EXPECT_EQ(reader.manifest().value("version"), json::Value(1));
    EXPECT_EQ(reader.manifest().value("items"), expected);
    const QDir blobs(folder + QStringLiteral("/blobs"));
    ASSERT_FALSE(blobs.isEmpty());
    for (const QString& name : blobs.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        QFile blob(blobs.filePath(name));
        ASSERT_TRUE(blob.open(QIODevice::ReadOnly));
        EXPECT_EQ(await(reader.blob(name)), blob.readAll());
    }
    await(reader.close());
}

} // namespace
} // namespace tesra::crypto
