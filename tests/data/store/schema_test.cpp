/*
 * Opens stores in four starting states (new on disk, marked by a newer version, in memory, and
 * laid out by an early version) and compares the resulting tables, columns and rows with
 * written-out lists. The two helpers read SQLite's own catalogue, so the checks see what is really
 * in the database and not what the store's methods report. The tests that prepare a file do so
 * through a plain Database in an inner scope, which closes that connection before TesraDb opens
 * the same path.
 */
#include "data/store/schema.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/data_migrations.h"
#include "data/store/newer_store_error.h"
#include "data/store/tesra_db.h"

#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QDir>

#include <gtest/gtest.h>

using tesra::sql::Database;
using tesra::sql::Statement;
using tesra::store::PendingOp;
using tesra::store::TesraDb;

namespace {

// Gives the column names in table order, since table_info returns one row per column with the name
// at index 1. A table that does not exist gives an empty list and no error, so a misspelt name
// shows up as a failed comparison. Hidden columns of a virtual table are left out, which is why
// the full-text tables list just their declared ones.
QStringList columnsOf(Database& db, const QString& table) {
    Statement st = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList names;
    while (st.step())
        names << st.text(1);
    return names;
}

// Returns entries such as "table tesras", grouped by type and then sorted by name, so expected
// lists must follow that order. The patterns need at least one more character after the prefix:
// tesras_fts_data is filtered out, while tesras_fts itself stays in the list. The sqlite_ pattern
// hides the indexes SQLite makes by itself for primary keys.
QStringList schemaObjects(Database& db) {
    // Shadow tables of the full-text index are SQLite's own business.
    Statement st = db.prepare(
        QStringLiteral("SELECT type || ' ' || name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' "
                       "AND name NOT LIKE 'tesras_fts_%' AND name NOT LIKE 'tesras_tri_%' ORDER BY type, name"));
    QStringList names;
    while (st.step())
        names << st.text(0);
    return names;
}

// The order counts here, not just the names: it is the order in a freshly created table, and the
// legacy test cuts slices out of this list by position. Inserting a column in the middle shifts
// those slices.
const QStringList kItemColumns{"uid",
                               "created_at",
                               "updated_at",
                               "kind",
                               "source",
                               "promoted",
                               "byte_size",
                               "device",
                               "mime",
                               "filename",
                               "blob_key",
                               "content_hash",
                               "have_blob",
                               "enrich_level",
                               "tags",
                               "user_tags",
                               "title",
                               "note",
                               "content",
                               "preview",
                               "attachments",
                               "rich",
                               "voice",
                               "suppressed_tags",
                               "attachment_text",
                               "use_count",
                               "last_used_at",
                               "held_by",
                               "unknown_payload"};

} // namespace

TEST(Schema, FreshFileDatabaseHasEveryObjectAndColumnInOrder) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    {
        // A store on disk is needed for the journal check below, because an in-memory database
        // cannot use WAL.
        TesraDb db = TesraDb::open(path);
        Database& raw = db.connection();
        EXPECT_EQ(schemaObjects(raw), (QStringList{"index idx_ai_unpushed",
                                                   "index idx_tag_vocab_canonical",
                                                   "index idx_tesras_attachments_untexted",
                                                   "index idx_tesras_chash",
                                                   "index idx_tesras_created",
                                                   "index idx_tesras_files_untexted",
                                                   "index idx_tesras_held",
                                                   "index idx_tesras_photo",
                                                   "index idx_tesras_promoted",
                                                   "index reminders_due",
                                                   "table ai_records",
                                                   "table context_memory",
                                                   "table copy_context",
                                                   "table index_changes",
                                                   "table item_tally",
                                                   "table pending_ops",
                                                   "table query_memory",
                                                   "table reminders",
                                                   "table sync_rejections",
                                                   "table tag_tally",
                                                   "table tag_vocab",
                                                   "table tesras",
                                                   "table tesras_fts",
                                                   "table tesras_tri",
                                                   "table vectors",
                                                   "trigger index_changes_prune",
                                                   "trigger item_tally_delete",
                                                   "trigger item_tally_insert",
                                                   "trigger item_tally_update",
                                                   "trigger tag_tally_delete",
                                                   "trigger tag_tally_insert",
                                                   "trigger tag_tally_update"}));
        EXPECT_EQ(columnsOf(raw, "tesras"), kItemColumns);
        EXPECT_EQ(columnsOf(raw, "tesras_fts"), (QStringList{"uid", "named", "body", "aux", "tags"}));
        EXPECT_EQ(columnsOf(raw, "tesras_tri"), (QStringList{"uid", "body"}));
        EXPECT_EQ(columnsOf(raw, "ai_records"),
                  (QStringList{"uid", "ai_at", "ai_level", "ai_by", "title", "tags", "ai_text", "att_text", "pushed"}));
        EXPECT_EQ(columnsOf(raw, "vectors"), (QStringList{"uid", "chunk", "dim", "vec"}));
        EXPECT_EQ(columnsOf(raw, "reminders"), (QStringList{"id", "tesra_uid", "remind_at", "note", "fired"}));
        EXPECT_EQ(columnsOf(raw, "copy_context"),
                  (QStringList{"uid", "title", "url", "before_text", "after_text", "captured_at"}));

        // The journal mode is stored in the file, but synchronous belongs to the connection, so
        // both are asked of the connection that TesraDb itself opened.
        Statement mode = raw.prepare(QStringLiteral("PRAGMA journal_mode"));
        ASSERT_TRUE(mode.step());
        EXPECT_EQ(mode.text(0), "wal");
        Statement sync = raw.prepare(QStringLiteral("PRAGMA synchronous"));
        ASSERT_TRUE(sync.step());
        EXPECT_EQ(sync.int32(0), 1); // NORMAL
        // Written out as a number, so a change to the version that new stores are marked with
        // fails here until this line follows.
        EXPECT_EQ(raw.userVersion(), 13);
    }
    // Opening again changes nothing.
    TesraDb again = TesraDb::open(path);
    // The first store is closed by now, so this one meets a finished file and has to leave its
    // columns in the same order.
    EXPECT_EQ(columnsOf(again.connection(), "tesras"), kItemColumns);
}

// A store a newer version marked may lay out its tables in ways this one cannot know: an index table of another
// layout would be dropped and rebuilt, and the file turned to WAL. It is refused with its own sentence and
// left byte for byte as it was, with nothing beside it.
TEST(Schema, AStoreOfANewerVersionIsRefusedAndLeftUntouched) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    {
        // A plain Database adds no tables of the store, so the file holds just this foreign
        // layout.
        Database raw = Database::open(path);
        raw.exec(QStringLiteral("CREATE TABLE tesras (uid TEXT PRIMARY KEY, future_column TEXT);"
                                "CREATE VIRTUAL TABLE tesras_fts USING fts5(uid UNINDEXED, other_layout);"
                                "INSERT INTO tesras VALUES ('u1', 'from the future');"));
        // One above the known version is the nearest value that has to be refused, so the check
        // catches a comparison that is off by one.
        raw.setUserVersion(tesra::store::kDataVersion + 1);
    }
    // Read after the scope has closed the connection, so these are the final bytes that the
    // refusal must preserve.
    const QByteArray before = tesra::test::readFile(path);
    // The listing would reveal a journal, WAL or shared-memory file left next to the store, which
    // comparing the bytes of the main file alone would miss.
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    EXPECT_THROW((void)TesraDb::open(path), tesra::store::NewerStoreError);
    EXPECT_EQ(tesra::test::readFile(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
}

TEST(Schema, ChecksRefuseUnknownOps) {
    TesraDb db = TesraDb::memory();
    // Each statement runs on its own, so a refusal by one table cannot hide that the other accepts
    // the same op.
    for (const char* sql : {"INSERT INTO pending_ops(uid, op, queued_at) VALUES ('u', 'upload', 1)",
                            "INSERT INTO sync_rejections(uid, op, status, rejected_at) VALUES ('u', 'upload', 1, 2)"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(db.connection().exec(QString::fromLatin1(sql)), tesra::sql::SqlError);
    }
    // A row of the same shape, ('app', 'tag', 't', 1, 1), is accepted by this table in the side
    // row tests, so it is the values that are refused here and not their number.
    EXPECT_THROW(db.connection().exec(QStringLiteral("INSERT INTO context_memory VALUES ('a', 'app', 'k', 1, 1)")),
                 tesra::sql::SqlError);
}

TEST(Schema, LegacyTablesGainMissingColumnsAndKeepTheirRows) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("old.db"));
    {
        Database old = Database::open(path);
        // An early version: no have_blob, no enrich_level, none of the later columns; AI records without texts.
        old.exec(QStringLiteral(
            "CREATE TABLE tesras (uid TEXT PRIMARY KEY, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
            "kind TEXT NOT NULL, source TEXT NOT NULL, promoted INTEGER NOT NULL DEFAULT 0, "
            "byte_size INTEGER NOT NULL DEFAULT 0, device TEXT, mime TEXT, filename TEXT, blob_key TEXT, "
            "content_hash INTEGER, tags TEXT, user_tags TEXT, title TEXT, note TEXT, content TEXT, preview TEXT);"
            "INSERT INTO tesras(uid, created_at, updated_at, kind, source, promoted, content, tags) "
            "VALUES ('a', 5, 6, 'string', 'clipboard', 1, 'hello', '[\"x\"]');"
            "CREATE TABLE ai_records (uid TEXT PRIMARY KEY, ai_at INTEGER NOT NULL, ai_level INTEGER NOT NULL, "
            "ai_by TEXT, title TEXT, tags TEXT, pushed INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE pending_ops (uid TEXT NOT NULL, op TEXT NOT NULL, queued_at INTEGER NOT NULL, "
            "PRIMARY KEY (uid, op));"
            "INSERT INTO pending_ops VALUES ('a', 'push', 6);"));
    }
    // Opening is the whole upgrade: no other call is made before the columns and rows are checked.
    TesraDb db = TesraDb::open(path);
    Database& raw = db.connection();
    const QStringList columns = columnsOf(raw, "tesras");
    // The old table had 18 columns, and they keep their places. In the fresh list these are the 12
    // up to content_hash and, after skipping have_blob and enrich_level at 12 and 13, the 6 from
    // tags to preview.
    EXPECT_EQ(columns.mid(0, 18), kItemColumns.mid(0, 12) + kItemColumns.mid(14, 6));
    // Added columns go to the end, so have_blob is at 18 here but at 12 in a fresh store. Both
    // layouts hold the same 29 names, and code that reads this table by bare position would work
    // on one and fail on the other.
    EXPECT_EQ(columns.mid(18),
              (QStringList{"have_blob", "enrich_level", "attachments", "rich", "voice", "suppressed_tags",
                           "attachment_text", "use_count", "last_used_at", "held_by", "unknown_payload"}));
    // The same happens here: pushed comes last in a fresh table, but stays at index 6 in an
    // upgraded one with the two text columns behind it.
    EXPECT_EQ(columnsOf(raw, "ai_records").mid(6), (QStringList{"pushed", "ai_text", "att_text"}));
    // A queue written before operations had versions: its rows are cleared as sent like any other.
    const QList<PendingOp> queued = db.pendingOps();
    // The asserted size guards the indexing below, which would otherwise read past an empty list.
    ASSERT_EQ(queued.size(), 1);
    // The old row carries no version and reads as 0, and clearing compares versions, so 0 has to
    // match itself for the row ever to leave the queue.
    EXPECT_EQ(queued[0].version, 0);
    EXPECT_TRUE(db.clearSentOp(queued[0]));

    // The first three values come from columns the old table lacked, the last three from data it
    // already held. NULL is tested in SQL for held_by, so it cannot be mistaken for an empty text.
    Statement row = raw.prepare(QStringLiteral(
        "SELECT held_by IS NULL, have_blob, use_count, promoted, content, tags FROM tesras WHERE uid = 'a'"));
    ASSERT_TRUE(row.step());
    EXPECT_TRUE(row.boolean(0));
    EXPECT_EQ(row.int64(1), 0);
    EXPECT_EQ(row.real(2), 0.0);
    EXPECT_EQ(row.int64(3), 1);
    EXPECT_EQ(row.text(4), "hello");
    EXPECT_EQ(row.text(5), "[\"x\"]");
    // Reads the row once more through the store's own method, which has to cope with the upgraded
    // column order.
    EXPECT_EQ(db.getByUid("a")->content, "hello");
    EXPECT_TRUE(db.getByUid("a")->unknownPayload.isEmpty());
}
