// Files the repository rewrites go through a temporary file renamed over the old one: a write that fails
// part-way (a full disk) must leave the previous file whole and no temporary file behind.
#include "data/ai/tag_vectors_file.h"
#include "data/blobs/blob_folder.h"
#include "data/prefs/prefs_file.h"

#include "support/file_io.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>
#include <functional>

namespace tesra::repo {
namespace {

struct Rewrite {
    const char* name;
    QString file; // relative to the data folder
    // Writes a small version when `large` is false, one far beyond the size limit otherwise.
    std::function<bool(const QString& dataDir, bool large)> write;
};

void PrintTo(const Rewrite& r, std::ostream* os) { *os << r.name; }

class AtomicRewrite : public testing::TestWithParam<Rewrite> {};

TEST_P(AtomicRewrite, AFailedWriteLeavesTheOldFileWhole) {
    const Rewrite& r = GetParam();
    test::TempDir dir;
    const QString path = dir.file(r.file);
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(r.write(dir.path(), false));
    const QByteArray before = test::readFile(path);
    ASSERT_FALSE(before.isEmpty());
    {
        const test::FileSizeLimit diskFull(before.size() + 64);
        EXPECT_FALSE(r.write(dir.path(), true));
    }
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(path).fileName()});
}

INSTANTIATE_TEST_SUITE_P(
    Files, AtomicRewrite,
    testing::Values(Rewrite{"preferences", QStringLiteral("prefs.json"),
                            [](const QString& dataDir, bool large) {
                                prefs::Preferences p;
                                p.deviceName = large ? QString(100'000, u'd') : QStringLiteral("Desk");
                                return prefs::PrefsFile(dataDir + QStringLiteral("/prefs.json")).save(p);
                            }},
                    Rewrite{"tag vectors", QString::fromLatin1(ai::TagVectorsFile::kName),
                            [](const QString& dataDir, bool large) {
                                const json::Object answer{
                                    {QStringLiteral("model"), large ? QString(100'000, u'm') : QStringLiteral("m1")}};
                                return ai::TagVectorsFile(dataDir).write(answer);
                            }},
                    Rewrite{"blob", QStringLiteral("blobs/k1"),
                            [](const QString& dataDir, bool large) {
                                return blobs::BlobFolder(dataDir + QStringLiteral("/blobs"))
                                    .write(QStringLiteral("k1"), QByteArray(large ? 100'000 : 10, 'b'));
                            }}),
    [](const testing::TestParamInfo<Rewrite>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

// A blob write the disk refused leaves errno as the write set it, past the failure's log line and the removal of its
// temporary file: a restore tells a full disk from a damaged backup by it. The size limit answers EFBIG where a full
// disk answers ENOSPC; a large blob fails as it is written, a small one from the buffer as it is flushed.
TEST(BlobWrite, AFailedWriteLeavesErrnoAsTheWriteSetIt) {
    test::TempDir dir;
    const blobs::BlobFolder blobs(dir.file(QStringLiteral("blobs")));
    (void)blobs.path();
    for (const qsizetype size : {qsizetype(100'000), qsizetype(1'000)}) {
        SCOPED_TRACE(size);
        bool written = true;
        int error = 0;
        {
            const test::FileSizeLimit full(64);
            written = blobs.write(QStringLiteral("k1"), QByteArray(size, 'b'));
            error = errno;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(error, EFBIG);
        EXPECT_TRUE(QDir(blobs.path()).isEmpty());
    }
}

} // namespace
} // namespace tesra::repo
