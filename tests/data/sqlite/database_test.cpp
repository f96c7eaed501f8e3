/*
 * Checks the SQLite wrapper through its public calls: a Database is opened, Statements are
 * prepared from it, and a Transaction brackets writes on it. Statements go through one cycle here:
 * prepare, bind, step or run, then reset before the next binding. Failures at any of these points
 * are expected as SqlError. In-memory databases serve most tests; a temporary file is used where
 * two connections must meet, a page limit applies or the data must outlive its connection.
 */
#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tesra::sql;

namespace {

// The id column is an INTEGER PRIMARY KEY, which SQLite treats as the rowid, so inserts that leave
// it out number the rows 1, 2, 3 in a fresh table.
Database withTable() {
    Database db = Database::memory();
    db.exec(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, data BLOB, score REAL)"));
    return db;
}

// COUNT(*) yields a row even for an empty table, so 0 means no rows, while -1 can only mean that
// the query itself gave none.
int count(Database& db) {
    Statement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM t"));
    return st.step() ? st.int32(0) : -1;
}

} // namespace

TEST(Statement, BindsAndReadsEveryTypeAndIsReusedAcrossRows) {
    Database db = withTable();
    Statement ins = db.prepare(QStringLiteral("INSERT INTO t(name, data, score) VALUES (?1, ?2, ?3)"));
    const QStringList names{QStringLiteral("a"), QStringLiteral("é ✓ 😀"), QString()};
    // SQLite refuses new bindings on a statement that has run and was not reset, so reset comes
    // first in the chain.
    for (const QString& name : names)
        ins.reset().bind(1, name).bind(2, name.toUtf8()).bind(3, 0.5).run();
    EXPECT_EQ(db.lastInsertRowId(), 3);

    // The constant NULL column gives the optional readers a value that must come back as nullopt,
    // and ordering by id makes the read order the insertion order.
    Statement sel = db.prepare(QStringLiteral("SELECT name, data, score, NULL FROM t ORDER BY id"));
    QStringList read;
    while (sel.step()) {
        read << sel.text(0);
        EXPECT_EQ(sel.blob(1), sel.text(0).toUtf8());
        EXPECT_DOUBLE_EQ(sel.real(2), 0.5);
        EXPECT_EQ(sel.optText(3), std::nullopt);
        EXPECT_EQ(sel.optInt64(3), std::nullopt);
    }
    // A null QString is stored as "" rather than NULL, so text columns never surprise a reader.
    EXPECT_EQ(read, (QStringList{QStringLiteral("a"), QStringLiteral("é ✓ 😀"), QString()}));
}

// Long texts are handed to SQLite without a copy; the bytes stored are still those toUtf8 writes, a lone
// surrogate's '?' included.
TEST(Statement, LongTextsAreStoredAsTheirUtf8) {
    Database db = withTable();
    // The high surrogate is followed by 'b' instead of a low surrogate, so it has no valid UTF-8
    // form and the encoder must replace it.
    QString lone = QString(Statement::kHandedOverChars, u'a');
    lone.append(QChar(0xd800)).append(u'b');
    // The sample is six UTF-16 units long, so dividing by 5 still reaches the threshold: were it
    // 1000, 200 repeats would give 1200 units.
    const QStringList texts{QStringLiteral("é ✓ 😀").repeated(Statement::kHandedOverChars / 5), lone,
                            QString(Statement::kHandedOverChars * 4, u'z')};
    for (const QString& text : texts) {
        ASSERT_GE(text.size(), Statement::kHandedOverChars);
        Statement ins = db.prepare(QStringLiteral("INSERT INTO t(name) VALUES (?1)"));
        ins.bind(1, text).run();
        // The cast to BLOB returns the stored bytes themselves, so the comparison does not pass
        // through another decoding.
        Statement sel = db.prepare(QStringLiteral("SELECT CAST(name AS BLOB), name FROM t WHERE id = ?1"));
        sel.bind(1, db.lastInsertRowId());
        ASSERT_TRUE(sel.step());
        EXPECT_EQ(sel.blob(0), text.toUtf8());
    }
}

TEST(Statement, UserTextNeverChangesTheStatement) {
    Database db = withTable();
    // Spliced into the SQL, the quote would end the literal and the rest would run as a statement;
    // bound as a parameter, it is only a value.
    const QString hostile = QStringLiteral("x'); DROP TABLE t; --");
    db.prepare(QStringLiteral("INSERT INTO t(name) VALUES (?1)")).bind(1, hostile).run();
    Statement sel = db.prepare(QStringLiteral("SELECT name FROM t WHERE name = :name"));
    sel.bind(":name", hostile);
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.text(0), hostile);
}

TEST(Statement, ErrorsThrowWithSqliteMessage) {
    Database db = withTable();
    // SQLite parses while preparing, so a syntax error shows up here without any step.
    EXPECT_THROW((void)db.prepare(QStringLiteral("SELEC nonsense")), SqlError);
    db.exec(QStringLiteral("CREATE TABLE u(k TEXT PRIMARY KEY)"));
    Statement ins = db.prepare(QStringLiteral("INSERT INTO u(k) VALUES (?1)"));
    ins.bind(1, QStringLiteral("k")).run();
    try {
        ins.reset().bind(1, QStringLiteral("k")).run();
        FAIL() << "duplicate key accepted";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.code(), 19); // SQLITE_CONSTRAINT
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("UNIQUE")), -1);
    }
    // The statement stays usable after a failure.
    ins.reset().bind(1, QStringLiteral("other")).run();
}

TEST(Transaction, RollsBackWhenLeftWithoutCommit) {
    Database db = withTable();
    try {
        // The transaction lives inside the try block, so unwinding destroys it before the handler
        // is entered, and the count below sees the rolled back state.
        Transaction tx(db);
        db.prepare(QStringLiteral("INSERT INTO t(name) VALUES ('a')")).run();
        // The missing table makes this line throw after the first insert has succeeded, so a count
        // of 0 proves that insert was undone.
        db.prepare(QStringLiteral("INSERT INTO missing(name) VALUES ('b')")).run();
        tx.commit();
    } catch (const SqlError&) {
    }
    EXPECT_EQ(count(db), 0);
    EXPECT_FALSE(db.inTransaction());

    {
        Transaction tx(db);
        db.prepare(QStringLiteral("INSERT INTO t(name) VALUES ('a')")).run();
        tx.commit();
    }
    EXPECT_EQ(count(db), 1);
}

// A transaction holds the write lock from its start, so it never has to wait for it after it read.
TEST(Transaction, TakesTheWriteLockAtOnce) {
    // Two connections have to reach the same database, hence a file. The directory is declared
    // before them and is therefore destroyed after both.
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("locks.db"));
    Database writer = Database::open(path);
    // WAL mode is recorded in the database file, so the second connection works in it too.
    writer.exec(QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)"));
    Database other = Database::open(path);
    // Without a wait, the blocked insert fails immediately instead of retrying until a timeout.
    other.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    const QString insert = QStringLiteral("INSERT INTO t(name) VALUES ('other')");
    {
        Transaction tx(writer);
        // Nothing has been written through tx yet. With a plain deferred BEGIN no lock would be
        // held at this point and the insert would succeed.
        EXPECT_THROW(other.exec(insert), SqlError);
    }
    EXPECT_NO_THROW(other.exec(insert));
}

TEST(Transaction, SurvivesSqliteFullAndLeavesEarlierDataIntact) {
    tesra::test::TempDir dir;
    Database db = Database::open(dir.file(QStringLiteral("full.db")));
    db.exec(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, data BLOB, score REAL)"));
    db.prepare(QStringLiteral("INSERT INTO t(name) VALUES ('kept')")).run();
    // The 50 blobs come to 204,800 bytes, while three pages of SQLite's largest size, 65,536
    // bytes, hold 196,608, so the loop cannot finish. On a full database SQLite may roll back by
    // itself, and leaving the Transaction must cope with that.
    db.exec(QStringLiteral("PRAGMA max_page_count = 3"));
    EXPECT_THROW(
        {
            Transaction tx(db);
            Statement ins = db.prepare(QStringLiteral("INSERT INTO t(data) VALUES (?1)"));
            for (int i = 0; i < 50; ++i)
                ins.reset().bind(1, QByteArray(4096, 'x')).run();
            tx.commit();
        },
        SqlError);
    EXPECT_EQ(count(db), 1);
}

TEST(Database, LowerFoldsBeyondAscii) {
    Database db = Database::memory();
    // SQLite's built-in lower() folds ASCII letters only, so these results need a replacement that
    // still passes NULL through as NULL.
    Statement st = db.prepare(QStringLiteral("SELECT lower(?1), lower(NULL), lower(?2) LIKE ?3"));
    // The built-in LIKE ignores case for ASCII only, so 'ü%' matches because lower() already
    // turned 'Ü' into 'ü'.
    st.bind(1, QStringLiteral("ÉCLAIR ÄÖÜ İ Σ")).bind(2, QStringLiteral("Ünïcode")).bind(3, QStringLiteral("ü%"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), QStringLiteral("ÉCLAIR ÄÖÜ İ Σ").toLower());
    EXPECT_EQ(st.text(0).left(6), QStringLiteral("éclair"));
    EXPECT_TRUE(st.isNull(1));
    EXPECT_EQ(st.int64(2), 1);
}

TEST(Database, UserVersionAndFileReopen) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("v.db"));
    {
        Database db = Database::open(path);
        EXPECT_EQ(db.userVersion(), 0);
        db.setUserVersion(7);
    }
    // The first connection closed with its block, so the 7 has to come from the file.
    Database again = Database::open(path);
    EXPECT_EQ(again.userVersion(), 7);
    // SQLite creates a missing file but not missing folders.
    EXPECT_THROW(Database::open(dir.file(QStringLiteral("no/such/folder/x.db"))), SqlError);
}

TEST(Database, HasFts5WithTrigram) {
    Database db = Database::memory();
    // Creating the tables is itself a check: it fails if FTS5 or either tokenizer is not built in.
    db.exec(QStringLiteral("CREATE VIRTUAL TABLE f USING fts5(body, tokenize='trigram');"
                           "CREATE VIRTUAL TABLE p USING fts5(body, tokenize='porter unicode61')"));
    db.prepare(QStringLiteral("INSERT INTO f(body) VALUES ('docs.python.org/3/library')")).run();
    Statement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM f WHERE f MATCH ?1"));
    // The inner quotes make this an FTS5 phrase, as a bare dot is a syntax error there. Trigrams
    // then find it in the middle of the address.
    st.bind(1, QStringLiteral("\"python.org\""));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.int64(0), 1);
}

// A damaged page is reported by whichever statement meets it, even where the error is answered another way (a search
// that falls back to substring matching swallows it), so the store can mend it; other failures are not damage.
TEST(Database, StatementsThatMeetADamagedPageReportItOthersDoNot) {
    Database db = Database::memory();
    db.exec(QStringLiteral("CREATE VIRTUAL TABLE f USING fts5(body)"));
    Statement insert = db.prepare(QStringLiteral("INSERT INTO f(body) VALUES (?1)"));
    for (int i = 0; i < 200; ++i)
        insert.reset().bind(1, QStringLiteral("alpha notes %1").arg(i)).run();
    // Prepared before the report is set: it reports all the same.
    Statement search = db.prepare(QStringLiteral("SELECT count(*) FROM f WHERE f MATCH 'alpha'"));
    int reports = 0;
    db.setDamageReport([&reports] { ++reports; });

    EXPECT_THROW((void)db.prepare(QStringLiteral("SELEC nonsense")), SqlError);
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO missing VALUES (1)")), SqlError);
    EXPECT_EQ(reports, 0) << "a mistake in a statement is no damage";

    // FTS5 keeps its index in this shadow table. Cutting blocks to 4 bytes leaves rows that exist
    // but cannot be decoded.
    db.exec(QStringLiteral("UPDATE f_data SET block = substr(block, 1, 4) WHERE id > 10"));
    EXPECT_THROW(search.step(), SqlError);
    EXPECT_EQ(reports, 1);
    // This goes through exec rather than a prepared statement, and adds exactly one more report.
    EXPECT_THROW(db.exec(QStringLiteral("SELECT count(*) FROM f WHERE f MATCH 'notes'")), SqlError);
    EXPECT_EQ(reports, 2);
}

// A long value's beginning is read alone; a row that is gone or a NULL value gives none.
TEST(Database, ReadHeadReadsTheBeginningOfALongValue) {
    Database db = withTable();
    const QByteArray longValue(100'000, 'x');
    db.prepare(QStringLiteral("INSERT INTO t(id, name, data) VALUES (1, ?1, ?2)"))
        .bind(1, QString::fromLatin1(longValue))
        .bind(2, longValue)
        .run();
    db.exec(QStringLiteral("INSERT INTO t(id, name) VALUES (2, NULL)"));
    for (const char* column : {"name", "data"}) {
        SCOPED_TRACE(column);
        const auto head = db.readHead("t", column, 1, 10);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->bytes, QByteArray(10, 'x'));
        // The size is that of the whole value, not of the 10 bytes read; for the text column it
        // equals the character count because 'x' takes one byte.
        EXPECT_EQ(head->size, 100'000);
    }
    // Asking for more than is stored returns the 100,000 bytes there are, without padding or
    // failure.
    const auto whole = db.readHead("t", "name", 1, 200'000);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->bytes, longValue);
    EXPECT_FALSE(db.readHead("t", "name", 2, 10));
    EXPECT_FALSE(db.readHead("t", "name", 3, 10));
}
