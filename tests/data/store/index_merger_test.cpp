#include "data/store/index_merger.h"

#include "data/sqlite/statement.h"
#include "data/store/tesra_db.h"
#include "store_fixture.h"

#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace tesra::store;
using tesra::store::test::textItem;

namespace {

const QStringList kTables{QStringLiteral("tesras_fts"), QStringLiteral("tesras_tri")};

qint64 scalar(TesraDb& db, const QString& sql) {
    tesra::sql::Statement st = db.connection().prepare(sql);
    return st.step() ? st.int64(0) : -1;
}

// A setting of each full-text table, as stored in the file (-1: none stored, FTS5's default).
QList<qint64> config(TesraDb& db, const QString& key) {
    QList<qint64> values;
    for (const QString& table : kTables)
        values << scalar(db, QStringLiteral("SELECT v FROM %1_config WHERE k = '%2'").arg(table, key));
    return values;
}
QList<qint64> automerge(TesraDb& db) { return config(db, QStringLiteral("automerge")); }

// A tiny in-memory hash, so that a few rows already make a segment of their own.
void smallSegments(TesraDb& db) {
    for (const QString& table : kTables)
        db.connection().exec(QStringLiteral("INSERT INTO %1(%1, rank) VALUES ('hashsize', 512)").arg(table));
}

// Whether either index holds a level with enough segments to merge: FTS5 changes rows only when it merges.
bool mergeable(TesraDb& db) {
    bool any = false;
    for (const QString& table : kTables) {
        const qint64 before = scalar(db, QStringLiteral("SELECT total_changes()"));
        db.connection().exec(QStringLiteral("INSERT INTO %1(%1, rank) VALUES ('merge', 100000)").arg(table));
        any = any || scalar(db, QStringLiteral("SELECT total_changes()")) - before >= 2;
    }
    return any;
}

void expectIntact(TesraDb& db) {
    for (const QString& table : kTables)
        EXPECT_NO_THROW(
            db.connection().exec(QStringLiteral("INSERT INTO %1(%1) VALUES ('integrity-check')").arg(table)))
            << table.toStdString();
}

QString words(int i) { return QStringLiteral("note %1 about alpha%1 and beta%2 with gamma").arg(i).arg(i % 7); }

// Watched from afar, or waited for by a writer (which makes the steps larger): either way the merging ends with
// nothing left to merge and both indexes whole.
TEST(IndexMergerTest, CommitsLeaveMergingToTheTurnsOfTheEventLoopThatFinishThem) {
    const std::pair<const char*, bool (*)(TesraDb&)> waits[] = {
        {"watched", [](TesraDb& db) { return db.mergingIndexes(); }},
        {"awaited", [](TesraDb& db) { return db.indexMergesPending(); }},
    };
    for (const auto& [name, pending] : waits) {
        SCOPED_TRACE(name);
        tesra::test::TempDir dir;
        TesraDb db = TesraDb::open(dir.file(QStringLiteral("tesras.db")));
        smallSegments(db);
        for (int i = 0; i < 60; ++i)
            db.upsert(textItem(QStringLiteral("u%1").arg(i), words(i), i), false, false);
        EXPECT_TRUE(pending(db));

        EXPECT_TRUE(QTest::qWaitFor([&] { return !pending(db); }));
        EXPECT_FALSE(mergeable(db));
        expectIntact(db);
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM tesras_fts WHERE tesras_fts MATCH 'gamma'")), 60);
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM tesras_tri WHERE tesras_tri MATCH 'lpha1'")), 11);
    }
}

// Captures keep coming, one per turn of the event loop, while the worker merges what the earlier ones left and
// gives its steps up to them: every capture is kept and found by its own word, and once they stop the merging
// ends with nothing left to merge and both indexes whole.
TEST(IndexMergerTest, CapturesArrivingWhileMergesRunAreAllKeptAndIndexed) {
    tesra::test::TempDir dir;
    TesraDb db = TesraDb::open(dir.file(QStringLiteral("tesras.db")));
    smallSegments(db);
    constexpr int kCaptures = 300;
    QString filler;
    for (int w = 0; w < 400; ++w)
        filler += QStringLiteral(" common%1").arg(w);
    bool metMerging = false;
    for (int i = 0; i < kCaptures; ++i) {
        metMerging = metMerging || db.mergingIndexes();
        db.upsert(textItem(QStringLiteral("u%1").arg(i), words(i) + filler, i), false, false);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(i * 337 % 2'000));
    }
    EXPECT_TRUE(metMerging) << "no capture met a merge under way";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !db.mergingIndexes(); }));
    EXPECT_FALSE(mergeable(db));
    expectIntact(db);
    for (int i = 0; i < kCaptures; ++i) {
        const qint64 rowId = scalar(db, QStringLiteral("SELECT rowid FROM tesras WHERE uid = 'u%1'").arg(i));
        ASSERT_GT(rowId, 0) << i;
        // The words "alphaN and" are this capture's alone, in both indexes.
        for (const QString& table : kTables)
            EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) = 1 AND max(rowid) = %3 FROM %1 "
                                                "WHERE %1 MATCH '\"alpha%2 and\"'")
                                     .arg(table)
                                     .arg(i)
                                     .arg(rowId)),
                      1)
                << table.toStdString() << " " << i;
    }
}

// While the merger is behind (here no turn of the event loop hands it the work), commits only add segments: none
// merges a whole level inside a capture's commit, not even at the 16 segments where FTS5 would by default. Once
// the loop turns, the merger merges them all.
TEST(IndexMergerTest, CommitsLeaveALevelUnmergedWhileTheMergerIsBehind) {
    tesra::test::TempDir dir;
    TesraDb db = TesraDb::open(dir.file(QStringLiteral("tesras.db")));
    smallSegments(db);
    constexpr int kCommits = 30;
    for (int i = 0; i < kCommits; ++i)
        db.upsert(textItem(QStringLiteral("u%1").arg(i), words(i), i), false, false);
    for (const QString& table : kTables)
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(DISTINCT segid) FROM %1_idx").arg(table)), kCommits)
            << table.toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !db.mergingIndexes(); }));
    EXPECT_FALSE(mergeable(db));
    expectIntact(db);
}

// A store whose indexes still merge inside commits (made before, or left so by a failed bulk write) is switched
// at its next open; a bulk write merges as it goes and switches back, and a failed one leaves the file as it was.
TEST(IndexMergerTest, OnlyBulkWritesMergeInsideTheirCommits) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    {
        TesraDb db = TesraDb::open(path);
        EXPECT_EQ(automerge(db), (QList<qint64>{0, 0}));
        for (const QString& table : kTables)
            db.connection().exec(QStringLiteral("INSERT INTO %1(%1, rank) VALUES ('automerge', 4)").arg(table));
    }
    TesraDb db = TesraDb::open(path);
    EXPECT_EQ(automerge(db), (QList<qint64>{0, 0}));

    QList<tesra::models::Tesra> items;
    for (int i = 0; i < 200; ++i)
        items << textItem(QStringLiteral("b%1").arg(i), words(i), i);
    db.bulkLoad(items, {});
    EXPECT_EQ(automerge(db), (QList<qint64>{0, 0}));

    // A uid already stored makes the whole load fail.
    EXPECT_ANY_THROW(db.bulkLoad({textItem(QStringLiteral("new"), words(1)), items.front()}, {}));
    EXPECT_EQ(automerge(db), (QList<qint64>{0, 0}));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM tesras")), 200);

    db.reindexAll();
    EXPECT_EQ(automerge(db), (QList<qint64>{0, 0}));
    expectIntact(db);
}

// An import merges only levels of 15 segments while it runs and everything due at the end. Cut short (a crash),
// it leaves its width in the file; the next open puts the captures' back.
TEST(IndexMergerTest, WideMergesWaitForFifteenSegmentsUntilNarrowedOrReopened) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    {
        TesraDb db = TesraDb::open(path);
        smallSegments(db);
        IndexMerger::widenMerges(db.connection());
        // One segment per commit, in each index; no event loop turns, so the store's own merger stays idle.
        for (int i = 0; i < 14; ++i)
            db.upsert(textItem(QStringLiteral("u%1").arg(i), words(i), i), false, false);
        EXPECT_FALSE(IndexMerger::wideStep(db.connection()));
        db.upsert(textItem(QStringLiteral("u14"), words(14)), false, false);
        EXPECT_TRUE(IndexMerger::wideStep(db.connection()));
        while (IndexMerger::wideStep(db.connection())) {
        }
        expectIntact(db);
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM tesras_fts WHERE tesras_fts MATCH 'gamma'")), 15);

        for (int i = 15; i < 20; ++i)
            db.upsert(textItem(QStringLiteral("u%1").arg(i), words(i), i), false, false);
        EXPECT_FALSE(IndexMerger::wideStep(db.connection()));
        EXPECT_EQ(config(db, QStringLiteral("usermerge")), (QList<qint64>{15, 15}));
    }
    TesraDb db = TesraDb::open(path);
    EXPECT_EQ(config(db, QStringLiteral("usermerge")), (QList<qint64>{4, 4}));
    EXPECT_TRUE(mergeable(db));
    expectIntact(db);
}

} // namespace
