#include "data/store/tesra_db.h"

#include "store_fixture.h"
#include "support/statement_threads.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <thread>

#include <gtest/gtest.h>

namespace tesra::store::test {
namespace {

QStringList matching(TesraDb& db, const char* word) {
    sql::Statement st = db.connection().prepare(
        QStringLiteral("SELECT r.uid FROM tesras_fts JOIN tesras r ON r.rowid = tesras_fts.rowid "
                       "WHERE tesras_fts MATCH ?1 ORDER BY r.uid"));
    st.bind(1, QString::fromLatin1(word));
    QStringList uids;
    while (st.step())
        uids << st.text(0);
    return uids;
}

// The items' rows get new rowids under their index rows, as a VACUUM after deletions or a dump and reload
// can do: the index then points every search at other items until it is rebuilt.
TEST(IndexPairing, AStoreWhoseRowidsMovedIsReindexedOnOpen) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    {
        TesraDb db = TesraDb::open(path);
        db.upsert(textItem(QStringLiteral("a"), QStringLiteral("alpha notes")));
        db.upsert(textItem(QStringLiteral("b"), QStringLiteral("bravo notes")));
        db.upsert(textItem(QStringLiteral("c"), QStringLiteral("charlie notes")));
        EXPECT_TRUE(db.indexPairsWithItems());
        db.connection().exec(QStringLiteral("UPDATE tesras SET rowid = rowid + 100; "
                                            "UPDATE tesras SET rowid = CASE uid WHEN 'a' THEN 2 WHEN 'b' THEN 3 "
                                            "ELSE 1 END"));
        ASSERT_EQ(matching(db, "alpha"), QStringList{QStringLiteral("c")}); // the fault this guards against
        EXPECT_FALSE(db.indexPairsWithItems());
    }
    TesraDb reopened = TesraDb::open(path);
    EXPECT_TRUE(reopened.indexPairsWithItems());
    EXPECT_EQ(matching(reopened, "alpha"), QStringList{QStringLiteral("a")});
    EXPECT_EQ(matching(reopened, "notes"), (QStringList{"a", "b", "c"}));
}

// A crash in the middle of an index write, or a failing disk, leaves index pages damaged: every search of the
// word index fails and falls back to matching substrings for good. After a run that did not close the store
// (its write-ahead log is still there) the index is checked once the store is open and rebuilt when damaged, off the
// thread that opened it, which is told.
TEST(IndexPairing, ADamagedIndexFoundAfterAnUncleanExitIsRebuiltOnceOpen) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    for (const bool unclean : {false, true}) {
        SCOPED_TRACE(unclean ? "unclean exit" : "clean exit");
        QFile::remove(path);
        {
            TesraDb db = TesraDb::open(path);
            db.upsert(textItem(QStringLiteral("a"), QStringLiteral("alpha notes")));
            db.upsert(textItem(QStringLiteral("b"), QStringLiteral("bravo notes")));
            db.connection().exec(
                QStringLiteral("UPDATE tesras_fts_data SET block = zeroblob(length(block)) WHERE id > 10"));
            EXPECT_FALSE(db.indexIntact());
            // The fault this guards against: the search fails or misses the item.
            QStringList found;
            try {
                found = matching(db, "alpha");
            } catch (const sql::SqlError&) {
            }
            EXPECT_NE(found, QStringList{QStringLiteral("a")});
        }
        ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal"))) << "a clean close removes the log";
        if (unclean) {
            QFile log(path + QStringLiteral("-wal"));
            ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        }

        TesraDb reopened = TesraDb::open(path);
        int rebuilt = 0;
        reopened.onIndexRebuilt([&rebuilt] { ++rebuilt; });
        if (unclean) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilt > 0; }, 20'000));
        } else {
            // A clean exit is not a reason to read the whole index at every start.
            QTest::qWait(200);
        }
        EXPECT_EQ(rebuilt, unclean ? 1 : 0);
        EXPECT_EQ(reopened.indexIntact(), unclean);
        if (unclean) {
            EXPECT_EQ(matching(reopened, "alpha"), QStringList{QStringLiteral("a")});
        }
    }
}

// The index is read through after an unclean exit, and at 100,000 items that takes seconds: a start must not wait
// for it. Nothing that reads the whole index runs on the thread that opens the store; the check runs on another.
TEST(IndexPairing, AnOpenAfterAnUncleanExitLeavesTheIndexCheckToAnotherThread) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    {
        TesraDb db = TesraDb::open(path);
        for (int i = 0; i < 50; ++i)
            db.upsert(textItem(QStringLiteral("n%1").arg(i), QStringLiteral("note number %1").arg(i)));
    }
    QFile log(path + QStringLiteral("-wal"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly)); // the log a killed run leaves
    log.close();

    tesra::test::StatementThreads statements;
    TesraDb reopened = TesraDb::open(path);
    const auto opener = std::this_thread::get_id();
    const auto readsWholeIndex = [&] {
        return statements.containing("integrity-check") + statements.containing("fts5vocab") +
               statements.containing("tesra_read_back");
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readsWholeIndex().isEmpty(); }, 20'000)) << "the index was not checked";
    for (const auto& run : readsWholeIndex())
        EXPECT_NE(run.thread, opener) << run.sql.constData();
}

TEST(IndexPairing, AnItemWrittenWithoutItsIndexRowsIsCaught) {
    TesraDb db = TesraDb::memory();
    db.upsert(textItem(QStringLiteral("a"), QStringLiteral("alpha")));
    // Another writer adds a row and leaves the index behind.
    db.connection().exec(QStringLiteral("INSERT INTO tesras(uid, created_at, updated_at, kind, source, content) "
                                        "SELECT 'z', created_at, updated_at, kind, source, 'zulu' FROM tesras"));
    EXPECT_FALSE(db.indexPairsWithItems());
    db.reindexAll();
    EXPECT_EQ(matching(db, "zulu"), QStringList{QStringLiteral("z")});
}

} // namespace
} // namespace tesra::store::test
