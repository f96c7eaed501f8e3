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

} // namespace
