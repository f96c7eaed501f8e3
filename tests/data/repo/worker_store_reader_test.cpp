#include "data/repo/results/worker_store_reader.h"

#include "data/prefs/preferences.h"
#include "data/repo/results/hybrid_ranker.h"
#include "data/repo/results/idle_reads.h"
#include "data/repo/results/result_window.h"
#include "data/repo/results/vector_index.h"
#include "data/search/search_tuning.h"
#include "data/sqlite/sql_error.h"
#include "data/sqlite/statement.h"
#include "data/store/tesra_db.h"
#include "fakes/fake_embedder.h"
#include "fakes/time/manual_time.h"

#include "support/coro.h"
#include "support/ranked_window.h"
#include "support/temp_dir.h"

#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace tesra;
using namespace tesra::repo;
using models::Scope;
using models::SortMode;
using tesra::test::await;

namespace {

constexpr qint64 kNow = 1'700'000'000;
constexpr qint64 kDay = 86'400;

// A history with what the search treats differently: common and rare words, phrases, URLs, tags in both
// lists, kinds, kept items, a held item and a spread of dates.
QList<models::Tesra> history() {
    const QStringList texts{
        "server restarted after the network timeout",
        "network timeout while calling the server",
        "see https://docs.python.org/3/library/json.html for the json module",
        "docs.python.org/3/library/os.html",
        "password for the staging server",
        "pass word reminder for the shopping list",
        "quarterly report draft",
        "quarterly report final",
        "serverless functions are not servers",
        "sea shells by the sea shore",
    };
    QList<models::Tesra> items;
    for (int i = 0; i < 120; ++i) {
        const QString text = texts[i % texts.size()] + QStringLiteral(" item %1").arg(i);
        models::Tesra item{.uid = QStringLiteral("u%1").arg(i, 3, 10, QChar(u'0')),
                           .createdAt = kNow - i * kDay / 2,
                           .updatedAt = kNow - i * kDay / 2,
                           .promoted = i % 7 == 0,
                           .byteSize = text.toUtf8().size(),
                           .content = text,
                           .preview = text.left(40)};
        if (i % 5 == 0) item.tags.append(QStringLiteral("url"));
        if (i % 9 == 0) item.userTags.append(QStringLiteral("Work"));
        if (i % 11 == 0) item.kind = models::Kind::file;
        items.append(item);
    }
    return items;
}

using Window = tesra::test::RankedWindow;

class WorkerStoreReaderTest : public testing::Test, public test::WindowStore {
protected:
    WorkerStoreReaderTest() : WindowStore(kNow) {
        db.bulkLoad(history(), {});
        db.holdOldest(1);
    }
};

// The worker answers every query exactly as reading on the store's own connection does: pages, counts,
// further pages, the hybrid ranking, and what was written since the last query.
TEST_F(WorkerStoreReaderTest, AnswersTheSamePagesAsTheSynchronousPath) {
    store::InlineStoreReader inlineReader(db);
    WorkerStoreReader workerReader(path);
    Window synchronous(inlineReader, vectors, tuning, prefs, time);
    Window worker(workerReader, vectors, tuning, prefs, time);

    struct Case {
        const char* text;
        Scope scope = Scope::all;
        SortMode sort = SortMode::relevance;
        std::optional<qint64> from = std::nullopt;
    };
    const Case cases[] = {
        {""},
        {"", Scope::vault, SortMode::oldest},
        {"s"},
        {"se"},
        {"server"},
        {"server", Scope::all, SortMode::newest},
        {"network timeout"},
        {"network t"},
        {"docs.python.org/3/library"},
        {"\"quarterly report\" final"},
        {"report -draft"},
        {"pass word"},
        {"tag:url server"},
        {"tag:work", Scope::vault},
        {"kind:file"},
        {"is:kept quarterly"},
        {"shells", Scope::all, SortMode::relevance, kNow - 20 * kDay},
        {"qzxjvw"},
    };
    const auto bothShow = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(worker.uids(), synchronous.uids());
        EXPECT_EQ(worker.window.matchCount(), synchronous.window.matchCount());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (Window* w : {&synchronous, &worker})
            await(w->window.setQuery(QString::fromUtf8(c.text), c.scope, c.from, std::nullopt, c.sort));
        bothShow("first page");
        for (Window* w : {&synchronous, &worker})
            await(w->window.loadMore());
        bothShow("second page");
    }

    db.upsert(models::Tesra{.uid = QStringLiteral("fresh"),
                            .createdAt = kNow + 60,
                            .updatedAt = kNow + 60,
                            .byteSize = 12,
                            .content = QStringLiteral("fresh server")});
    for (Window* w : {&synchronous, &worker})
        await(w->window.setQuery(QStringLiteral("server"), Scope::all, std::nullopt, std::nullopt, SortMode::newest));
    EXPECT_EQ(worker.uids().first(), QStringLiteral("fresh"));
    bothShow("after a write");
}

// A read the caller gave up on stops early; a read still wanted is never stopped.
TEST_F(WorkerStoreReaderTest, InterruptsOnlyAReadNoLongerWanted) {
    WorkerStoreReader reader(path);
    for (const bool stillWanted : {false, true}) {
        SCOPED_TRACE(stillWanted);
        std::atomic<bool> wanted = true;
        QSemaphore started;
        QSemaphore interrupted;
        std::optional<qint64> counted;
        const auto slowCount = [&](store::TesraDb& store) {
            started.release();
            interrupted.acquire();
            // Long enough that only an interrupt ends it early.
            sql::Statement count = store.connection().prepare(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) SELECT count(*) FROM n"));
            count.bind(1, stillWanted ? qint64(1'000) : qint64(200'000'000));
            counted = count.step() ? std::optional(count.int64(0)) : std::nullopt;
        };
        auto read = reader.run(slowCount, [&wanted] { return wanted.load(); });
        started.acquire();
        wanted = stillWanted;
        // The statement may not have begun yet: interrupting again until it ends is harmless to a wanted read.
        interrupted.release();
        const bool done = QTest::qWaitFor([&] {
            reader.interruptUnwanted();
            return read.isReady();
        });
        ASSERT_TRUE(done);
        if (stillWanted) {
            EXPECT_NO_THROW(await(std::move(read)));
            EXPECT_EQ(counted, 1'000);
        } else {
            try {
                await(std::move(read));
                ADD_FAILURE() << "the read ran to its end";
            } catch (const sql::SqlError& e) {
                EXPECT_TRUE(e.isInterrupt());
            }
        }
    }
}

// Idle work that counts its steps: three per start, or one that runs, inside a read transaction, a statement
// only an interrupt ends.
class CountingIdle final : public IdleReads {
public:
    std::atomic<int> steps = 0;
    std::atomic<bool> endless = false;
    QSemaphore endlessStarted;

    void restart() override { m_left = 3; }
    bool step(store::TesraDb& store) override {
        ++steps;
        if (endless) {
            store.connection().exec(QStringLiteral("BEGIN"));
            sql::Statement snapshot = store.connection().prepare(QStringLiteral("SELECT count(*) FROM tesras"));
            snapshot.step();
            sql::Statement count = store.connection().prepare(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n"));
            endlessStarted.release();
            count.step();
        }
        return --m_left > 0;
    }

private:
    int m_left = 0; // the worker's thread only
};

// Idle steps run only once a read opened the connection, and after every read until they say they are done. A
// read asked for while a step runs a statement without end is answered at once, and sees what was written
// after the step began: the step's read transaction does not outlive it. A reader going away stops the step.
TEST_F(WorkerStoreReaderTest, IdleStepsRunBetweenReadsAndGiveWayToThem) {
    auto owned = std::make_unique<CountingIdle>();
    CountingIdle& idle = *owned;
    WorkerStoreReader reader(path, std::move(owned));
    const auto count = [&reader] {
        return await(store::readStore<qint64>(reader, [](store::TesraDb& store) {
            sql::Statement rows = store.connection().prepare(QStringLiteral("SELECT count(*) FROM tesras"));
            return rows.step() ? rows.int64(0) : qint64(-1);
        }));
    };
    QTest::qWait(50);
    EXPECT_EQ(idle.steps, 0);
    const qint64 before = count();
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle.steps == 3; }));
    QTest::qWait(50);
    EXPECT_EQ(idle.steps, 3);
    (void)count();
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle.steps == 6; }));

    idle.endless = true;
    (void)count();
    ASSERT_TRUE(idle.endlessStarted.tryAcquire(1, 10'000));
    db.upsert(models::Tesra{.uid = QStringLiteral("later"),
                            .createdAt = kNow + 60,
                            .updatedAt = kNow + 60,
                            .byteSize = 5,
                            .content = QStringLiteral("later")});
    auto read = store::readStore<qint64>(reader, [](store::TesraDb& store) {
        sql::Statement rows = store.connection().prepare(QStringLiteral("SELECT count(*) FROM tesras"));
        return rows.step() ? rows.int64(0) : qint64(-1);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.isReady(); }, 5'000));
    EXPECT_EQ(await(std::move(read)), before + 1);
    // The step begins again after the read, and the reader going away ends it.
    ASSERT_TRUE(idle.endlessStarted.tryAcquire(1, 10'000));
}

// Idle work waits while the store is being written (a pull, a restore, captures in a row) and runs once it has
// gone a while without a write: steps between the writer's commits would compete with it, and redo their work
// after every commit. The quiet is measured on a clock the test moves.
TEST_F(WorkerStoreReaderTest, IdleStepsWaitWhileTheStoreIsWritten) {
    using namespace std::chrono_literals;
    auto owned = std::make_unique<CountingIdle>();
    CountingIdle& idle = *owned;
    std::atomic<std::chrono::steady_clock::rep> nowTicks = std::chrono::steady_clock::duration(1h).count();
    std::atomic<int> looks = 0; // how often the worker asked the time
    const auto now = [&] {
        ++looks;
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(nowTicks.load()));
    };
    const auto advance = [&](std::chrono::milliseconds by) {
        nowTicks += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by).count();
    };
    WorkerStoreReader reader(path, std::move(owned), 200ms, now);
    const auto read = [&reader] { (void)await(store::readStore<int>(reader, [](store::TesraDb&) { return 0; })); };
    int written = 0;
    const auto write = [&] {
        const QString uid = QStringLiteral("written%1").arg(written++);
        db.upsert(models::Tesra{
            .uid = uid, .createdAt = kNow + written, .updatedAt = kNow + written, .byteSize = 6, .content = uid});
    };
    read();
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle.steps == 3; }));

    // Writes 150 ms apart, however long each takes here: the steps wait. After a read the worker's first look at
    // the time notes the write; by its third it has waited once and decided again, so a step would show.
    for (int i = 0; i < 5; ++i) {
        write();
        read();
        const int seen = looks;
        ASSERT_TRUE(QTest::qWaitFor([&] { return looks >= seen + 3; }, 10'000));
        EXPECT_EQ(idle.steps, 3) << "stepped while the store was being written, after write " << i;
        advance(150ms);
    }
    advance(49ms);
    reader.recheckQuiet();
    const int seen = looks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return looks >= seen + 2; }, 10'000));
    EXPECT_EQ(idle.steps, 3) << "stepped before 200 ms had gone without a write";
    advance(1ms);
    reader.recheckQuiet();
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle.steps == 6; }, 10'000));

    // Neither a read nor the reader going away waits for the quiet: here it would take a minute.
    auto waiting = std::make_unique<WorkerStoreReader>(path, std::make_unique<CountingIdle>(), std::chrono::minutes(1));
    const auto readOn = [&waiting] {
        auto done = store::readStore<int>(*waiting, [](store::TesraDb&) { return 0; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.isReady(); }, 10'000));
    };
    readOn();
    write();
    readOn();
    readOn();
    // The idle work waits for the minute now; the reader going away ends that wait.
    QFuture<void> settled = waiting->idleSettled();
    EXPECT_FALSE(settled.isFinished());
    waiting.reset();
    EXPECT_TRUE(settled.isFinished());
}

} // namespace
