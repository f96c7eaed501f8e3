#include "data/store/fresh_copy.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/index_rebuild.h"
#include "data/store/tesra_db.h"

#include <QFile>
#include <QList>
#include <QSet>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace tesra::store {

namespace {

// Copies given up because the store changed meanwhile, before the repair gives up.
constexpr int kMostAttempts = 3;

// The tables FTS5 keeps a virtual table's index, contents and settings in.
constexpr const char* kShadowSuffixes[] = {"_data", "_idx", "_content", "_docsize", "_config"};

QString quoted(const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

qint64 pragmaValue(sql::Database& db, const char* pragma) {
    sql::Statement st = db.prepare(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma)));
    return st.step() ? st.int64(0) : 0;
}

struct SchemaEntry {
    QString type;
    QString name;
    QString sql;
};

// The store's tables, indexes, triggers and views, in the order they were made; without the full-text tables and
// what they keep (made anew), nor SQLite's own tables.
QList<SchemaEntry> schemaToCopy(sql::Database& store) {
    QList<SchemaEntry> entries;
    QSet<QString> virtualTables;
    sql::Statement st = store.prepare(QStringLiteral("SELECT type, name, sql FROM main.sqlite_schema WHERE sql IS NOT "
                                                     "NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                                     "ORDER BY rowid"));
    while (st.step()) {
        SchemaEntry entry{st.text(0), st.text(1), st.text(2)};
        if (entry.type == u"table" && entry.sql.startsWith(QLatin1String("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive))
            virtualTables.insert(entry.name);
        else
            entries.append(std::move(entry));
    }
    const auto shadow = [&virtualTables](const QString& name) {
        for (const char* suffix : kShadowSuffixes) {
            const QLatin1String end(suffix);
            if (name.endsWith(end) && virtualTables.contains(name.chopped(end.size()))) return true;
        }
        return false;
    };
    QList<SchemaEntry> kept;
    for (SchemaEntry& entry : entries) {
        if (entry.type == u"table" && shadow(entry.name)) continue;
        // An index or trigger on a full-text table's own tables goes with them.
        kept.append(std::move(entry));
    }
    return kept;
}

// The columns a copy of `table` names: every column, and the rowid first unless a column is the rowid (an INTEGER
// PRIMARY KEY) or the table has none.
QString copiedColumns(sql::Database& store, const SchemaEntry& table) {
    QStringList columns;
    int keyColumns = 0;
    bool integerKey = false;
    sql::Statement info = store.prepare(QStringLiteral("PRAGMA main.table_info(%1)").arg(quoted(table.name)));
    while (info.step()) {
        columns << quoted(info.text(1));
        if (info.int64(5) > 0) {
            ++keyColumns;
            integerKey = info.text(2).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        }
    }
    const bool withoutRowid = table.sql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive);
    if (!withoutRowid && !(keyColumns == 1 && integerKey)) columns.prepend(QStringLiteral("rowid"));
    return columns.join(u',');
}

void removeFiles(const QString& path) {
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
}

// Ends a backup of a copy-back, rolling back what it wrote when it did not finish.
struct BackupEnd {
    void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
};

} // namespace

FreshCopy::FreshCopy(sql::Database& store, std::function<bool()> stopping, std::function<void(sqlite3*)> working)
    : m_store(store), m_stopping(std::move(stopping)), m_working(std::move(working)) {}

QString FreshCopy::pathFor(const QString& storePath) { return storePath + QStringLiteral("-fresh"); }

void FreshCopy::removeLeftover(const QString& storePath) {
    const QString fresh = pathFor(storePath);
    if (QFile::exists(fresh)) removeFiles(fresh);
}

void FreshCopy::checkStop() const {
    if (m_stopping && m_stopping()) throw IndexRebuild::Stopped{};
}

void FreshCopy::run() {
    for (int i = 0; i < kMostAttempts; ++i) {
        checkStop();
        const bool done = attempt();
        removeFiles(pathFor(m_store.path()));
        if (done) return;
    }
    throw std::runtime_error("the store changed faster than it could be copied");
}

bool FreshCopy::attempt() {
    const QString storePath = m_store.path();
    const QString freshPath = pathFor(storePath);
    removeFiles(freshPath);
    // The fresh file, laid out as the store is; a scratch file until it is copied back, so it is written without a
    // journal or syncs.
    auto fresh = std::make_unique<TesraDb>(sql::Database::open(freshPath));
    sql::Database& freshDb = fresh->connection();
    freshDb.exec(QStringLiteral("PRAGMA page_size = %1; PRAGMA auto_vacuum = %2; PRAGMA journal_mode = OFF; "
                                "PRAGMA synchronous = OFF; PRAGMA user_version = %3; PRAGMA application_id = %4")
                     .arg(pragmaValue(m_store, "page_size"))
                     .arg(pragmaValue(m_store, "auto_vacuum"))
                     .arg(pragmaValue(m_store, "user_version"))
                     .arg(pragmaValue(m_store, "application_id")));

    // The rows are read through a connection of the store's own that writes only the fresh file: its snapshot is the
    // one the copy holds, and its data version tells later whether anything was committed since.
    sql::Database reader = sql::Database::open(storePath);
    // Told before either connection closes.
    struct Working {
        const std::function<void(sqlite3*)>& tell;
        void set(sqlite3* db) const {
            if (tell) tell(db);
        }
        ~Working() { set(nullptr); }
    } working{m_working};
    working.set(reader.handle());
    reader.prepare(QStringLiteral("ATTACH DATABASE ?1 AS fresh")).bind(1, freshPath).run();
    reader.exec(QStringLiteral("PRAGMA fresh.journal_mode = OFF; PRAGMA fresh.synchronous = OFF"));
    reader.exec(QStringLiteral("BEGIN"));
    const qint64 snapshot = pragmaValue(reader, "main.data_version");
    const QList<SchemaEntry> schema = schemaToCopy(reader);
    for (const SchemaEntry& entry : schema) {
        if (entry.type == u"table") freshDb.exec(entry.sql);
    }
    for (const SchemaEntry& entry : schema) {
        if (entry.type != u"table") continue;
        checkStop();
        const QString columns = copiedColumns(reader, entry);
        reader.exec(QStringLiteral("INSERT INTO fresh.%1(%2) SELECT %2 FROM main.%1").arg(quoted(entry.name), columns));
    }
    // The numbers AUTOINCREMENT has handed out, which the copied rows alone may not reach.
    sql::Statement sequences =
        reader.prepare(QStringLiteral("SELECT count(*) FROM main.sqlite_schema WHERE name = 'sqlite_sequence'"));
    if (sequences.step() && sequences.int64(0) > 0) {
        reader.exec(QStringLiteral("DELETE FROM fresh.sqlite_sequence; "
                                   "INSERT INTO fresh.sqlite_sequence SELECT * FROM main.sqlite_sequence"));
    }
    sequences.reset();
    reader.exec(QStringLiteral("COMMIT"));
    reader.exec(QStringLiteral("DETACH DATABASE fresh"));

    checkStop();
    working.set(freshDb.handle());
    // Indexes and triggers once the rows are in: the tallies' triggers would count the copied rows a second time.
    for (const SchemaEntry& entry : schema) {
        if (entry.type != u"table") freshDb.exec(entry.sql);
    }
    // The full-text tables filled anew from the copied items; their change is logged, so every connection reads
    // the whole index again once the copy is in place.
    freshDb.exec(QStringLiteral("BEGIN"));
    fresh->reindexAll();
    freshDb.exec(QStringLiteral("COMMIT"));
    checkStop();

    // The copy-back: the store's write lock first, then the check that nothing was committed since the snapshot,
    // then every page of the fresh file in the same transaction.
    working.set(m_store.handle());
    const std::unique_ptr<sqlite3_backup, BackupEnd> backup(
        sqlite3_backup_init(m_store.handle(), "main", freshDb.handle(), "main"));
    if (!backup) {
        const int rc = sqlite3_errcode(m_store.handle());
        throw sql::SqlError(rc & 0xff, sqlite3_extended_errcode(m_store.handle()),
                            QString::fromUtf8(sqlite3_errmsg(m_store.handle())));
    }
    const auto check = [&](int rc) {
        if (rc == SQLITE_OK || rc == SQLITE_DONE) return;
        throw sql::SqlError(rc & 0xff, rc, QString::fromUtf8(sqlite3_errstr(rc)));
    };
    check(sqlite3_backup_step(backup.get(), 0));
    if (pragmaValue(reader, "main.data_version") != snapshot) return false;
    check(sqlite3_backup_step(backup.get(), -1));
    return true;
}

} // namespace tesra::store
