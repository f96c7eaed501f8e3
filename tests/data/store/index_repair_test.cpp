#include "data/store/index_repair.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/index_rebuild.h"
#include "data/store/tesra_db.h"
#include "data/store/writer_turns.h"

#include "store_fixture.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace tesra::store::test {
namespace {

// The uids of the items whose rows in full-text `table` match `expression`.
QStringList matchingIn(sql::Database& db, const char* table, const char* expression) {
    sql::Statement st = db.prepare(QStringLiteral("SELECT r.uid FROM %1 JOIN tesras r ON r.rowid = %1.rowid "
                                                  "WHERE %1 MATCH ?1 ORDER BY r.uid")
                                       .arg(QLatin1String(table)));
    st.bind(1, QString::fromLatin1(expression));
    QStringList uids;
    while (st.step())
        uids << st.text(0);
    return uids;
}

QStringList matching(sql::Database& db, const char* words) { return matchingIn(db, "tesras_fts", words); }

// A store file holding `alpha apples` (a), `bravo bananas` (b) and `count` fillers, closed cleanly, its full-text
// pages then cut short as a failing disk leaves them.
void writeDamagedStore(const QString& path, int count) {
    {
        TesraDb db = TesraDb::open(path);
        QList<models::Tesra> items{textItem(QStringLiteral("a"), QStringLiteral("alpha apples")),
                                   textItem(QStringLiteral("b"), QStringLiteral("bravo bananas"))};
        for (int i = 0; i < count; ++i)
            items << textItem(QStringLiteral("n%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("filler %1").arg(i));
        db.upsertMany(items);
    }
    sql::Database raw = sql::Database::open(path);
    raw.exec(QStringLiteral("UPDATE tesras_fts_data SET block = substr(block, 1, 4) WHERE id > 10; "
                            "UPDATE tesras_tri_data SET block = substr(block, 1, 4) WHERE id > 10"));
}

// The damage this mends: a store closed cleanly is not checked at open, and every search of its damaged index fails
// for good. The first statement that fails on it, on any connection, starts the repair; the index is rebuilt off the
// thread that opened the store, which is told once.
TEST(IndexRepair, ADamagedIndexInACleanlyClosedStoreIsRebuiltOnceAReadFailsOnIt) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    writeDamagedStore(path, 300);
    ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));

    TesraDb db = TesraDb::open(path);
    int rebuilt = 0;
    db.onIndexRebuilt([&rebuilt] { ++rebuilt; });
    TesraDb reader = TesraDb::openReader(path, db.damageReport());
    EXPECT_THROW((void)matching(reader.connection(), "alpha"), sql::SqlError) << "the fault this mends";

    ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilt > 0; }, 20'000));
    EXPECT_EQ(matching(reader.connection(), "alpha"), QStringList{QStringLiteral("a")});
    EXPECT_EQ(matching(reader.connection(), "filler").size(), 300);
    EXPECT_EQ(matchingIn(reader.connection(), "tesras_tri", "anan"), QStringList{QStringLiteral("b")});
    EXPECT_TRUE(db.indexIntact());
    EXPECT_TRUE(db.indexPairsWithItems());
    // The store's own writes go on into the rebuilt tables, which merge only when asked, as before.
    db.upsert(textItem(QStringLiteral("c"), QStringLiteral("charlie cherries")));
    EXPECT_EQ(matching(db.connection(), "charlie"), QStringList{QStringLiteral("c")});
    sql::Statement automerge =
        db.connection().prepare(QStringLiteral("SELECT v FROM tesras_fts_config WHERE k = 'automerge'"));
    ASSERT_TRUE(automerge.step());
    EXPECT_EQ(automerge.int64(0), 0);
    EXPECT_EQ(rebuilt, 1);
}

// The store closes (Quit, a logout) while its repair works: the close stops the repair wherever it is (opening its
// connection, reading the index back, filling the fresh tables) and waits for it, nothing is told, and the next open
// finds the store as it was, whose repair then runs through.
TEST(IndexRepair, AStoreClosedWhileItsRepairWorksStopsItAndTheNextOpenMendsTheIndex) {
    struct Case {
        const char* name;
        bool untilFreshTablesFill;
    };
    for (const Case& c : {Case{"at once after the report", false}, Case{"while the fresh tables fill", true}}) {
        SCOPED_TRACE(c.name);
        tesra::test::TempDir dir;
        const QString path = dir.file(QStringLiteral("tesras.db"));
        constexpr int kFillers = 1'500;
        writeDamagedStore(path, kFillers);
        int rebuilt = 0;
        {
            TesraDb db = TesraDb::open(path);
            db.onIndexRebuilt([&rebuilt] { ++rebuilt; });
            TesraDb reader = TesraDb::openReader(path, db.damageReport());
            ASSERT_THROW((void)matching(reader.connection(), "alpha"), sql::SqlError);
            if (c.untilFreshTablesFill) {
                sql::Database looking = sql::Database::open(path, sql::Database::Access::readOnly);
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        sql::Statement fresh =
                            looking.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '%1'")
                                                .arg(QLatin1String(IndexRebuild::kWordTable)));
                        return fresh.step() && fresh.int64(0) > 0;
                    },
                    20'000));
            }
        } // closes the store under the repair
        QCoreApplication::processEvents();
        EXPECT_EQ(rebuilt, 0) << "a repair stopped by the close is not told as done";

        TesraDb db = TesraDb::open(path);
        db.onIndexRebuilt([&rebuilt] { ++rebuilt; });
        {
            sql::Statement left = db.connection().prepare(
                QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'tesras_%_mend%'"));
            ASSERT_TRUE(left.step());
            EXPECT_EQ(left.int64(0), 0) << "the stopped repair's fresh tables are gone";
        }
        TesraDb reader = TesraDb::openReader(path, db.damageReport());
        EXPECT_THROW((void)matching(reader.connection(), "alpha"), sql::SqlError) << "the damage is still there";
        ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilt > 0; }, 60'000));
        EXPECT_EQ(matching(reader.connection(), "alpha"), QStringList{QStringLiteral("a")});
        EXPECT_EQ(matching(reader.connection(), "filler").size(), kFillers);
        EXPECT_TRUE(db.indexIntact());
    }
}

// The uid and content of every item, in uid order.
QStringList everyItem(TesraDb& db) {
    QStringList items;
    for (const models::Tesra& item : db.allRows())
        items << item.uid + u'=' + item.content.value_or(QString());
    items.sort();
    return items;
}

// SQLite's own check of every page of the store file.
QString pageCheck(const QString& path) {
    sql::Database db = sql::Database::open(path, sql::Database::Access::readOnly);
    QStringList lines;
    try {
        sql::Statement check = db.prepare(QStringLiteral("PRAGMA integrity_check"));
        while (check.step())
            lines << check.text(0);
    } catch (const sql::SqlError& e) {
        lines << QString::fromUtf8(e.what());
    }
    return lines.join(u'\n');
}

// Overwrites one leaf page of `table`'s tree in the closed store file with bytes that do not parse as a page, as a
// failing disk leaves it.
void overwriteLeafOf(const QString& path, const char* table) {
    qint64 page = 0, pageSize = 0;
    {
        sql::Database db = sql::Database::open(path, sql::Database::Access::readOnly);
        sql::Statement size = db.prepare(QStringLiteral("PRAGMA page_size"));
        ASSERT_TRUE(size.step());
        pageSize = size.int64(0);
        sql::Statement leaf =
            db.prepare(QStringLiteral("SELECT pageno FROM dbstat WHERE name = ?1 AND "
                                      "pagetype = 'leaf' AND path != '/' ORDER BY pageno DESC LIMIT 1"));
        leaf.bind(1, table);
        ASSERT_TRUE(leaf.step()) << table << " has no leaf page below its root";
        page = leaf.int64(0);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((page - 1) * pageSize));
    ASSERT_EQ(file.write(QByteArray(int(pageSize), '\xa5')), pageSize);
}

// A leaf page of each full-text table's data that does not parse: dropping the tables cannot free it, so rebuilding
// the index beside it would leave it in the file, SQLite's check failing for good. The store is rebuilt into a fresh
// copy that passes both checks and keeps every item.
TEST(IndexRepair, APageThatDoesNotParseIsMendedIntoAFreshCopyKeepingEveryItem) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    QStringList before;
    {
        TesraDb db = TesraDb::open(path);
        QList<models::Tesra> items;
        for (int i = 0; i < 1500; ++i) {
            models::Tesra item = textItem(
                QStringLiteral("n%1").arg(i, 4, 10, QChar(u'0')),
                QStringLiteral("note %1 word%2 term%3 text%4 alpha").arg(i).arg(i * 7).arg(i * 13).arg(i % 97));
            item.promoted = i % 3 == 0;
            items << item;
        }
        db.upsertMany(items);
        db.addReminder(QStringLiteral("n0001"), kNow * 1000);
        before = everyItem(db);
    }
    overwriteLeafOf(path, "tesras_fts_data");
    overwriteLeafOf(path, "tesras_tri_data");
    ASSERT_NE(pageCheck(path), QStringLiteral("ok"));

    TesraDb db = TesraDb::open(path);
    int rebuilt = 0;
    db.onIndexRebuilt([&rebuilt] { ++rebuilt; });
    TesraDb reader = TesraDb::openReader(path, db.damageReport());
    EXPECT_THROW(reader.connection().exec(QStringLiteral("SELECT count(*), sum(length(block)) FROM tesras_fts_data")),
                 sql::SqlError);

    ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilt > 0; }, 60'000)) << "the index was not mended";
    EXPECT_EQ(pageCheck(path), QStringLiteral("ok"));
    EXPECT_TRUE(db.indexIntact());
    EXPECT_EQ(everyItem(db), before);
    EXPECT_EQ(everyItem(reader), before);
    EXPECT_EQ(matching(reader.connection(), "alpha").size(), 1500);
    EXPECT_EQ(matchingIn(reader.connection(), "tesras_tri", "lpha").size(), 1500);
    EXPECT_EQ(matchingIn(reader.connection(), "tesras_tri", "word1337"), QStringList{QStringLiteral("n0191")});
    EXPECT_EQ(db.remindersFor(QStringLiteral("n0001")).size(), 1);
    EXPECT_EQ(db.localAggregate().kept, 500);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-fresh")));
    // The store writes on as before.
    db.upsert(textItem(QStringLiteral("late"), QStringLiteral("late arrival")));
    EXPECT_EQ(matching(reader.connection(), "arrival"), QStringList{QStringLiteral("late")});
    EXPECT_EQ(rebuilt, 1);
}

// The check reads both tables through, holding up no writer: what a damaged page makes a search fail on.
TEST(IndexRebuild, AnIndexReadsBackUnlessAPageIsDamaged) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    {
        TesraDb db = TesraDb::open(path);
        db.upsert(textItem(QStringLiteral("a"), QStringLiteral("alpha apples")));
        sql::Database reading = sql::Database::open(path);
        EXPECT_TRUE(IndexRebuild::readsBack(reading));
    }
    writeDamagedStore(path, 300);
    sql::Database reading = sql::Database::open(path);
    EXPECT_FALSE(IndexRebuild::readsBack(reading));
}

// A repair is made once, however many statements report.
TEST(IndexRepair, ManyReportsMakeOneRepair) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    { TesraDb db = TesraDb::open(path); }
    sql::Database ui = sql::Database::open(path);
    WriterTurns turns(ui);
    std::atomic<int> connections = 0;
    {
        IndexRepair repair(
            [&] {
                ++connections;
                return sql::Database::open(path);
            },
            turns);
        const auto report = repair.report();
        report();
        ASSERT_TRUE(QTest::qWaitFor([&] { return connections.load() == 1; }));
        report();
        report();
    } // waits for the repair's thread
    EXPECT_EQ(connections.load(), 1);
}

// What the store's writer does while fresh tables are filled beside the old ones (a capture, an edit, a delete, a
// history cleared) is in the tables that replace them.
TEST(IndexRebuild, WritesMadeWhileItFillsReachTheRebuiltIndex) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    TesraDb db = TesraDb::open(path);
    for (int i = 0; i < 400; ++i) {
        models::Tesra item =
            textItem(QStringLiteral("n%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("note %1").arg(i));
        item.promoted = i % 2 == 0;
        db.upsert(item);
    }
    sql::Database mender = sql::Database::open(path);
    IndexRebuild rebuild(mender, nullptr);
    rebuild.begin();
    ASSERT_TRUE(rebuild.fill());

    models::Tesra edited = *db.getByUid(QStringLiteral("n000"));
    edited.content = QStringLiteral("edited words");
    db.upsert(edited);
    db.deleteItem(QStringLiteral("n002"));
    models::Tesra late = textItem(QStringLiteral("late"), QStringLiteral("late arrival"));
    late.promoted = true;
    db.upsert(late);
    while (rebuild.fill()) {
    }
    // Cleared after the last fill: only the last transaction takes it up.
    const ClearedHistory cleared = db.clearUnpromoted(kNow, false);
    ASSERT_EQ(cleared.uids.size(), 200);
    ASSERT_TRUE(rebuild.finish());

    EXPECT_EQ(matching(db.connection(), "edited"), QStringList{QStringLiteral("n000")});
    EXPECT_TRUE(matching(db.connection(), "\"note 0\"").isEmpty()) << "n000's old words are gone";
    EXPECT_TRUE(matching(db.connection(), "\"note 2\"").isEmpty()) << "n002 is gone";
    EXPECT_TRUE(matching(db.connection(), "\"note 1\"").isEmpty()) << "n001 was cleared";
    EXPECT_EQ(matching(db.connection(), "\"note 4\""), QStringList{QStringLiteral("n004")});
    EXPECT_EQ(matching(db.connection(), "late"), QStringList{QStringLiteral("late")});
    EXPECT_EQ(matching(db.connection(), "note").size(), 198);
    EXPECT_TRUE(db.indexIntact());
    EXPECT_TRUE(db.indexPairsWithItems());
}

// A rebuild cut short leaves its fresh tables behind; the next open drops them.
TEST(IndexRebuild, FreshTablesLeftByARebuildCutShortGoAtTheNextOpen) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    {
        TesraDb db = TesraDb::open(path);
        db.upsert(textItem(QStringLiteral("a"), QStringLiteral("alpha apples")));
        sql::Database mender = sql::Database::open(path);
        IndexRebuild rebuild(mender, nullptr);
        rebuild.begin();
        ASSERT_TRUE(rebuild.fill());
    }
    TesraDb reopened = TesraDb::open(path);
    sql::Statement tables = reopened.connection().prepare(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'tesras_%_mend%'"));
    ASSERT_TRUE(tables.step());
    EXPECT_EQ(tables.int64(0), 0);
    EXPECT_EQ(matching(reopened.connection(), "alpha"), QStringList{QStringLiteral("a")});
}

} // namespace
} // namespace tesra::store::test
