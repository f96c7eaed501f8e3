#include "data/store/wal_checkpointer.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"

#include "support/temp_dir.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using tesra::sql::Database;
using namespace tesra::store;

namespace {

// In WAL mode the store file itself grows only when the log is copied back into it.
class WalCheckpointerTest : public testing::Test {
protected:
    WalCheckpointerTest() {
        // No syncs: the test is about which thread copies the log, not about durability.
        db.exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; CREATE TABLE t (x BLOB)"));
        startSize = fileSize();
    }
    qint64 fileSize() const { return QFileInfo(path).size(); }
    qint64 logSize() const { return QFileInfo(path + QStringLiteral("-wal")).size(); }
    // About ten pages per commit.
    void writePages(int pages) {
        tesra::sql::Statement insert = db.prepare(QStringLiteral("INSERT INTO t VALUES (zeroblob(40000))"));
        for (int i = 0; i < pages / 10; ++i)
            insert.run();
    }

    tesra::test::TempDir dir;
    QString path = dir.file(QStringLiteral("store.db"));
    Database db = Database::open(path);
    qint64 startSize = 0;
};

TEST_F(WalCheckpointerTest, CopiesTheLogInTheBackgroundAndHandsCheckpointingBackWhenGone) {
    std::optional<WalCheckpointer> checkpointer(std::in_place, db, path);
    writePages(3 * WalCheckpointer::kPages);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileSize() > startSize + 1'000'000; }));

    // Gone, it leaves checkpointing to the writer again, inside its commits.
    checkpointer.reset();
    const qint64 before = fileSize();
    writePages(3 * WalCheckpointer::kPages);
    EXPECT_GT(fileSize(), before + 1'000'000);
}

TEST_F(WalCheckpointerTest, CutsALogThatGrewPastItsCapOnItsOwnThread) {
    constexpr qint64 cap = 4 * 1024 * 1024;
    // As in the store: the writer never cuts the log itself.
    db.exec(QStringLiteral("PRAGMA journal_size_limit = -1"));
    WalCheckpointer checkpointer(db, path, cap);
    writePages(10);

    // A reader in the middle of a read keeps the log from being copied back, so it grows past the cap.
    Database reader = Database::open(path);
    reader.exec(QStringLiteral("BEGIN; SELECT count(*) FROM t;"));
    writePages(3 * WalCheckpointer::kPages);
    EXPECT_GT(logSize(), cap);

    // Once the read ends, the next commit lets the checkpointer copy the log back and cut the file.
    reader.exec(QStringLiteral("COMMIT"));
    writePages(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return logSize() <= cap; }, 30'000)) << logSize();
}

} // namespace
