#include "data/store/wal_checkpointer.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"
#include "data/store/savepoint.h"

#include "support/log_cut_gate.h"
#include "support/temp_dir.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <optional>
#include <thread>

using tesra::sql::Database;
using namespace tesra::store;

namespace {

constexpr qint64 kCap = 1024 * 1024;
constexpr WalCheckpointer::Cut kCutOnceIdle{.capBytes = kCap, .afterIdle = std::chrono::milliseconds(0)};

// In WAL mode the store file itself grows only when the log is copied back into it.
class WalCheckpointerTest : public testing::Test {
protected:
    WalCheckpointerTest() {
        // No syncs: the test is about which thread copies the log, not about durability. As in the store, the
        // writer never cuts the log itself.
        db.exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA journal_size_limit=-1; "
                               "CREATE TABLE t (x BLOB)"));
        startSize = fileSize();
    }
    qint64 fileSize() const { return QFileInfo(path).size(); }
    qint64 logSize() const { return QFileInfo(path + QStringLiteral("-wal")).size(); }
    int rows() {
        tesra::sql::Statement count = db.prepare(QStringLiteral("SELECT count(*) FROM t"));
        return count.step() ? count.int32(0) : -1;
    }
    // About ten pages per commit.
    void writePages(int pages) {
        tesra::sql::Statement insert = db.prepare(QStringLiteral("INSERT INTO t VALUES (zeroblob(40000))"));
        for (int i = 0; i < pages / 10; ++i)
            insert.run();
    }
    // A batch as an import writes it: what it finds decides what it writes (ten rows), in one transaction.
    void readThenWrite(const std::function<void(const std::function<void()>&)>& inTransaction) {
        inTransaction([this] {
            if (rows() >= 0) writePages(100);
        });
    }

    tesra::test::LogCutGate gate; // first: every connection goes through it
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

// The cut holds the log's write lock. A transaction of the writer that read before it first writes must wait
// for it rather than fail with "database is locked", whichever helper began it.
TEST_F(WalCheckpointerTest, AWriterTransactionThatReadsFirstWaitsForACutUnderWay) {
    const std::pair<const char*, std::function<void(const std::function<void()>&)>> helpers[] = {
        {"transaction",
         [this](const std::function<void()>& work) {
             tesra::sql::Transaction tx(db);
             work();
             tx.commit();
         }},
        {"savepoint",
         [this](const std::function<void()>& work) {
             Savepoint scope(db);
             work();
             scope.release();
         }},
    };
    WalCheckpointer checkpointer(db, path, kCutOnceIdle);
    // The writer's own wait, with a way to see that it met the cut: the cut goes on once the writer waits.
    struct Waiting {
        tesra::test::LogCutGate& gate;
        int calls = 0;
    } waiting{gate};
    sqlite3_busy_handler(
        db.handle(),
        [](void* self, int tries) {
            auto* w = static_cast<Waiting*>(self);
            ++w->calls;
            w->gate.letGo();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return tries < 5'000 ? 1 : 0;
        },
        &waiting);

    for (const auto& [name, helper] : helpers) {
        SCOPED_TRACE(name);
        waiting.calls = 0;
        const int cutsBefore = gate.cuts();
        const int rowsBefore = rows();
        {
            // The log grows past the cap in a burst no cut may meet.
            const WalCheckpointer::Hold burst = checkpointer.hold();
            writePages(3 * WalCheckpointer::kPages);
            ASSERT_GT(logSize(), kCap);
        }
        EXPECT_EQ(gate.cuts(), cutsBefore) << "cut while held";
        gate.holdNextCut();
        gate.waitUntilHeld();

        EXPECT_NO_THROW(readThenWrite(helper));
        gate.letGo(); // also when the transaction failed at once
        EXPECT_GE(waiting.calls, 1) << "the transaction never met the cut";
        EXPECT_EQ(rows(), rowsBefore + 310);
    }
}

// A cap below the copy threshold still holds: a log that outgrows it in fewer pages (as after a cut in the middle
// of a burst) is cut back once the writer is idle.
TEST_F(WalCheckpointerTest, ALogOverACapBelowTheCopyThresholdIsCutOnceIdle) {
    WalCheckpointer checkpointer(db, path, kCutOnceIdle);
    writePages(300);
    ASSERT_GT(logSize(), kCap);
    EXPECT_TRUE(QTest::qWaitFor([&] { return logSize() <= kCap; }, 10'000)) << logSize();
}

// A restore's batches, with the log cut whenever it is over the cap and the writer pauses: every batch is kept,
// and once the writer is idle the log is cut back.
TEST_F(WalCheckpointerTest, ABurstOfBatchesLosesNothingToCutsAndTheLogIsCutBackOnceIdle) {
    WalCheckpointer checkpointer(db, path, kCutOnceIdle);
    constexpr int kBatches = 200;
    int failed = 0;
    for (int i = 0; i < kBatches; ++i) {
        try {
            readThenWrite([this](const std::function<void()>& work) {
                tesra::sql::Transaction tx(db);
                work();
                tx.commit();
            });
        } catch (const tesra::sql::SqlError& e) {
            ++failed;
            ADD_FAILURE() << e.what();
        }
        if (failed > 3) break;
    }
    EXPECT_EQ(rows(), kBatches * 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return logSize() <= kCap; }, 30'000)) << logSize();
    EXPECT_GE(gate.cuts(), 1);
}

} // namespace
