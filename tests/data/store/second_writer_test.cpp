#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"
#include "data/store/tesra_db.h"
#include "data/store/writer_turns.h"
#include "store_fixture.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tesra::store;
using tesra::store::test::textItem;

namespace {

class SecondWriterTest : public testing::Test {
protected:
    tesra::test::TempDir dir;
    TesraDb db = TesraDb::open(dir.file(QStringLiteral("tesras.db")));
    std::unique_ptr<TesraDb> second = db.openSecondWriter();
};

// An import writes batch after batch on a worker while the user copies things: each capture waits for the batch
// under way, never for its busy timeout (which would lose it).
TEST_F(SecondWriterTest, CapturesGetTheirTurnBetweenTheWorkersBackToBackTransactions) {
    ASSERT_NE(second, nullptr);
    WriterTurns::Worker turns(*db.writerTurns());
    std::atomic<bool> capturesDone = false;
    std::thread worker([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int batch = 0; !capturesDone && std::chrono::steady_clock::now() < giveUp; ++batch) {
            turns.yieldIfAsked();
            tesra::sql::Transaction transaction(second->connection());
            second->upsert(textItem(QStringLiteral("imported-%1").arg(batch), QStringLiteral("imported text")));
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // about a batch
            transaction.commit();
        }
    });
    // A batch has begun before the first capture.
    while (db.isEmpty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 10; ++i)
        EXPECT_NO_THROW(db.upsert(textItem(QStringLiteral("captured-%1").arg(i), QStringLiteral("copied text"))));
    capturesDone = true;
    worker.join();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(db.getByUid(QStringLiteral("captured-%1").arg(i)));
}

// A sent operation is cleared only while its version is still the one sent, so no two queued operations may ever
// share one, whichever writer queued them.
TEST_F(SecondWriterTest, QueueVersionsNeverRepeatAcrossBothWriters) {
    ASSERT_NE(second, nullptr);
    db.upsert(textItem(QStringLiteral("before"), QStringLiteral("a")), false, /*queuePush=*/true);
    second->upsert(textItem(QStringLiteral("imported"), QStringLiteral("b")), false, true);
    db.upsert(textItem(QStringLiteral("captured"), QStringLiteral("c")), false, true);
    second->upsert(textItem(QStringLiteral("imported-2"), QStringLiteral("d")), false, true);

    QList<qint64> versions;
    for (const PendingOp& op : db.pendingOps())
        versions << op.version;
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(versions, (QList<qint64>{1, 2, 3, 4}));
}

} // namespace
