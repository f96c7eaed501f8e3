#include "platform/paths/data_folder_lock.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <optional>

#include <gtest/gtest.h>

namespace tesra::platform {
namespace {

using State = DataFolderLock::State;

// The lock belongs to one open folder, so a second attempt in this same process is refused as one in another
// process would be; every name of the folder is the same folder.
TEST(DataFolderLock, OneHolderPerFolderByAnyOfItsNamesUntilItLetsGo) {
    test::TempDir dir;
    const QString folder = dir.file(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(folder, dir.file(QStringLiteral("link"))));
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("other"))));
    {
        DataFolderLock first = DataFolderLock::tryLock(folder);
        ASSERT_EQ(first.state(), State::held) << first.failure().toStdString();
        EXPECT_EQ(DataFolderLock::tryLock(folder).state(), State::busy);
        EXPECT_EQ(DataFolderLock::tryLock(dir.file(QStringLiteral("link"))).state(), State::busy);
        EXPECT_EQ(DataFolderLock::tryLock(dir.file(QStringLiteral("data/../data/"))).state(), State::busy);
        EXPECT_EQ(DataFolderLock::tryLock(dir.file(QStringLiteral("other"))).state(), State::held);
        // Moved, it is still held.
        DataFolderLock moved = std::move(first);
        EXPECT_TRUE(moved.held());
        EXPECT_EQ(DataFolderLock::tryLock(folder).state(), State::busy);
    }
    EXPECT_EQ(DataFolderLock::tryLock(folder).state(), State::held);
    // Nothing was written into the folder.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(DataFolderLock, AFolderThatIsNotThereOrNotAFolderCannotBeLocked) {
    test::TempDir dir;
    QFile(dir.file(QStringLiteral("a-file"))).open(QIODevice::WriteOnly);
    for (const QString& path : {dir.file(QStringLiteral("missing")), dir.file(QStringLiteral("a-file"))}) {
        SCOPED_TRACE(path.toStdString());
        const DataFolderLock lock = DataFolderLock::tryLock(path);
        EXPECT_EQ(lock.state(), State::failed);
        EXPECT_FALSE(lock.failure().isEmpty());
    }
}

// A program the application started (the voice worker, the AI sidecar) outlives it now and then; it must not keep
// the folder locked against the next start.
TEST(DataFolderLock, AChildProgramDoesNotInheritTheLock) {
    test::TempDir dir;
    std::optional<DataFolderLock> lock = DataFolderLock::tryLock(dir.path());
    ASSERT_TRUE(lock->held());
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    lock.reset();
    EXPECT_EQ(DataFolderLock::tryLock(dir.path()).state(), State::held);
    child.kill();
    child.waitForFinished();
}

} // namespace
} // namespace tesra::platform
