#include "data/store/schema.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/index_merger.h"
#include "data/store/tally/item_tally.h"
#include "data/store/tally/tag_tally.h"

#include <QSet>

namespace tesra::store {
namespace {

// Columns that every older version of the table may lack, in the order they were introduced.
constexpr std::pair<const char*, const char*> kItemColumnUpgrades[] = {
    {"have_blob", "INTEGER NOT NULL DEFAULT 0"},
    {"enrich_level", "INTEGER NOT NULL DEFAULT 0"},
    {"attachments", "TEXT"},
    {"rich", "TEXT"},
    {"voice", "TEXT"},
    {"suppressed_tags", "TEXT"},
    {"attachment_text", "TEXT"},
    {"use_count", "REAL NOT NULL DEFAULT 0"},
    {"last_used_at", "INTEGER"},
    {"held_by", "TEXT"},
    {"unknown_payload", "TEXT"},
};

QSet<QString> columnsOf(sql::Database& db, const QString& table) {
    // Table names are our own constants; PRAGMA table_info takes no parameters.
    sql::Statement info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QSet<QString> names;
    while (info.step())
        names.insert(info.text(1));
    return names;
}

} // namespace

void ensureColumn(sql::Database& db, const QString& table, const QString& column, const QString& declaration) {
    if (columnsOf(db, table).contains(column)) return;
    db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, declaration));
}

namespace {
// Prefix indexes of one and two letters: the first keystrokes match most items, and FTS5 would otherwise merge
// the lists of every word starting with them on each query.
constexpr const char* kWordIndexOptions = "tokenize='porter unicode61', prefix='1 2'";
} // namespace

void createFullTextTablesNamed(sql::Database& db, const QString& words, const QString& trigrams) {
    // The names are our own constants.
    db.exec(
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(uid UNINDEXED, named, body, aux, tags, %2)")
            .arg(words, QLatin1String(kWordIndexOptions)));
    db.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(uid UNINDEXED, body, tokenize='trigram')")
                .arg(trigrams));
}

void createFullTextTables(sql::Database& db) {
    createFullTextTablesNamed(db, QStringLiteral("tesras_fts"), QStringLiteral("tesras_tri"));
    IndexMerger::deferMerges(db);
}

bool fullTextTablesCurrent(sql::Database& db) {
    sql::Statement st = db.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'tesras_fts'"));
    return st.step() && st.text(0).contains(QLatin1String(kWordIndexOptions));
}

void createSchema(sql::Database& db) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tesras ("
                           "uid TEXT PRIMARY KEY, "
                           "created_at INTEGER NOT NULL, "
                           "updated_at INTEGER NOT NULL, "
                           "kind TEXT NOT NULL, "
                           "source TEXT NOT NULL, "
                           "promoted INTEGER NOT NULL DEFAULT 0, "
                           "byte_size INTEGER NOT NULL DEFAULT 0, "
                           "device TEXT, "
                           "mime TEXT, "
                           "filename TEXT, "
                           "blob_key TEXT, "
                           "content_hash INTEGER, "
                           "have_blob INTEGER NOT NULL DEFAULT 0, "
                           "enrich_level INTEGER NOT NULL DEFAULT 0, "
                           "tags TEXT, "
                           "user_tags TEXT, "
                           "title TEXT, "
                           "note TEXT, "
                           "content TEXT, "
                           "preview TEXT)"));
    const QString items = QStringLiteral("tesras");
    for (const auto& [column, declaration] : kItemColumnUpgrades)
        ensureColumn(db, items, QString::fromLatin1(column), QString::fromLatin1(declaration));

    db.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_tesras_held ON tesras(held_by) WHERE held_by IS NOT NULL;"
        "CREATE INDEX IF NOT EXISTS idx_tesras_created ON tesras(created_at DESC);"
        "CREATE INDEX IF NOT EXISTS idx_tesras_promoted ON tesras(promoted, created_at DESC);"
        "CREATE INDEX IF NOT EXISTS idx_tesras_chash ON tesras(content_hash);"
        "CREATE INDEX IF NOT EXISTS idx_tesras_photo ON tesras(kind, have_blob) WHERE blob_key IS NOT NULL;"));
    // The extraction backlogs, read a few seconds after every start and after new files: without them each read
    // walked every item on the UI thread and left the writer's page cache full of rows nothing else needs. The
    // conditions are those of the reads, term for term, which is what lets SQLite use a partial index.
    db.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_tesras_attachments_untexted ON tesras(created_at DESC) WHERE held_by IS NULL "
        "AND attachments IS NOT NULL AND attachments NOT IN ('', '[]') AND attachment_text IS NULL;"
        "CREATE INDEX IF NOT EXISTS idx_tesras_files_untexted ON tesras(created_at DESC) WHERE kind = 'file' "
        "AND have_blob = 1 AND held_by IS NULL AND (content IS NULL OR content = '');"));

    createFullTextTables(db);
    // Items whose word-index rows were written or removed, oldest first; a NULL row stands for the whole index
    // (rebuilt or bulk-loaded). Connections that keep the index's token counts in memory read only what came
    // since they last looked; the newest 10,000 entries are kept.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS index_changes (seq INTEGER PRIMARY KEY, row INTEGER);"
                           "CREATE TRIGGER IF NOT EXISTS index_changes_prune AFTER INSERT ON index_changes BEGIN "
                           "DELETE FROM index_changes WHERE seq <= NEW.seq - 10000; END;"));

    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS vectors (uid TEXT NOT NULL, chunk INTEGER NOT NULL DEFAULT 0, "
                           "dim INTEGER NOT NULL, vec BLOB NOT NULL, PRIMARY KEY (uid, chunk));"
                           "CREATE TABLE IF NOT EXISTS ai_records (uid TEXT PRIMARY KEY, ai_at INTEGER NOT NULL, "
                           "ai_level INTEGER NOT NULL, ai_by TEXT, title TEXT, tags TEXT, ai_text TEXT, att_text TEXT, "
                           "pushed INTEGER NOT NULL DEFAULT 0);"));
    const QString aiRecords = QStringLiteral("ai_records");
    ensureColumn(db, aiRecords, QStringLiteral("ai_text"), QStringLiteral("TEXT"));
    ensureColumn(db, aiRecords, QStringLiteral("att_text"), QStringLiteral("TEXT"));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ai_unpushed ON ai_records(pushed) WHERE pushed = 0"));

    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS tag_vocab (tag TEXT PRIMARY KEY, canonical TEXT NOT NULL, "
        "count INTEGER NOT NULL DEFAULT 0, dim INTEGER NOT NULL DEFAULT 0, vec BLOB);"
        "CREATE INDEX IF NOT EXISTS idx_tag_vocab_canonical ON tag_vocab(canonical);"
        "CREATE TABLE IF NOT EXISTS pending_ops (uid TEXT NOT NULL, "
        "op TEXT NOT NULL CHECK (op IN ('push','delete')), queued_at INTEGER NOT NULL, "
        "version INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (uid, op));"
        "CREATE TABLE IF NOT EXISTS sync_rejections (uid TEXT NOT NULL, "
        "op TEXT NOT NULL CHECK (op IN ('push','delete')), status INTEGER NOT NULL, "
        "rejected_at INTEGER NOT NULL, PRIMARY KEY (uid, op));"
        "CREATE TABLE IF NOT EXISTS query_memory (term TEXT NOT NULL, uid TEXT NOT NULL, count REAL NOT NULL, "
        "last_at INTEGER NOT NULL, PRIMARY KEY (term, uid));"
        "CREATE TABLE IF NOT EXISTS context_memory (app TEXT NOT NULL, "
        "kind TEXT NOT NULL CHECK (kind IN ('uid','tag')), key TEXT NOT NULL, count REAL NOT NULL, "
        "last_at INTEGER NOT NULL, PRIMARY KEY (app, kind, key));"
        "CREATE TABLE IF NOT EXISTS reminders (id INTEGER PRIMARY KEY, tesra_uid TEXT NOT NULL, "
        "remind_at INTEGER NOT NULL, note TEXT, fired INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX IF NOT EXISTS reminders_due ON reminders(fired, remind_at);"
        "CREATE TABLE IF NOT EXISTS copy_context (uid TEXT PRIMARY KEY, title TEXT, url TEXT, "
        "before_text TEXT NOT NULL DEFAULT '', after_text TEXT NOT NULL DEFAULT '', captured_at INTEGER NOT NULL);"));
    // Tells an operation queued again while its request was out from the one that was sent.
    ensureColumn(db, QStringLiteral("pending_ops"), QStringLiteral("version"),
                 QStringLiteral("INTEGER NOT NULL DEFAULT 0"));

    ItemTally::install(db);
    TagTally::install(db);
}

} // namespace tesra::store
