#include "data/store/index_rebuild.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"
#include "data/store/index_merger.h"
#include "data/store/index_text.h"
#include "data/store/item_row.h"
#include "data/store/schema.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace tesra::store {

namespace {

// Rows read and their index texts derived ahead of the transactions that write them.
constexpr int kReadAhead = 128;
// A log of changes that fell behind this often (more than its 10,000 entries were written during one pass) gives up.
constexpr int kMostPasses = 3;

const QString& wordTable() {
    static const QString name = QString::fromLatin1(IndexRebuild::kWordTable);
    return name;
}

const QString& trigramTable() {
    static const QString name = QString::fromLatin1(IndexRebuild::kTrigramTable);
    return name;
}

QString selectRows(const char* where) {
    return QStringLiteral("SELECT rowid, attachment_text, %1 FROM tesras %2")
        .arg(QLatin1String(item_row::readColumns()), QLatin1String(where));
}

// The sum of the varints (SQLite's encoding, which FTS5 uses) in `bytes`.
qint64 varintSum(const QByteArray& bytes) {
    qint64 sum = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        quint64 value = 0;
        for (int i = 0; at < bytes.size(); ++i) {
            const auto byte = quint8(bytes[at++]);
            if (i == 8) {
                value = (value << 8) | byte;
                break;
            }
            value = (value << 7) | (byte & 0x7f);
            if (!(byte & 0x80)) break;
        }
        sum += qint64(value);
    }
    return sum;
}

// How many term instances the rows' recorded sizes (one count per column and row) say `table` holds.
qint64 sizedInstances(sql::Database& db, const char* table) {
    sql::Statement sizes = db.prepare(QStringLiteral("SELECT sz FROM %1_docsize").arg(QLatin1String(table)));
    qint64 total = 0;
    while (sizes.step())
        total += varintSum(sizes.blob(0));
    return total;
}

// One table's every term instance, walked through a vocabulary table of the temporary schema, which no other
// connection sees and which takes no write lock. A page that fails to parse fails the walk; one that parses into
// nothing (zeroed, or overwritten with an empty page) loses its terms from it, which the rows' recorded sizes tell,
// read in the same snapshot.
bool tableReadsBack(sql::Database& db, const char* table) {
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.tesra_read_back; "
                           "CREATE VIRTUAL TABLE temp.tesra_read_back USING fts5vocab(main, %1, 'instance')")
                .arg(QLatin1String(table)));
    bool intact = true;
    try {
        db.exec(QStringLiteral("BEGIN"));
        qint64 read = 0;
        {
            sql::Statement walk = db.prepare(QStringLiteral("SELECT count(*) FROM temp.tesra_read_back"));
            if (walk.step()) read = walk.int64(0);
        }
        intact = read == sizedInstances(db, table);
        db.exec(QStringLiteral("COMMIT"));
    } catch (const sql::SqlError& e) {
        if (db.inTransaction()) db.exec(QStringLiteral("ROLLBACK"));
        if (e.isInterrupt()) throw;
        intact = false;
    }
    db.exec(QStringLiteral("DROP TABLE temp.tesra_read_back"));
    return intact;
}

} // namespace

IndexRebuild::IndexRebuild(sql::Database& db, WriterTurns::Worker* turns, std::function<bool()> stopping)
    : m_db(db), m_turns(turns), m_stopping(std::move(stopping)) {}

bool IndexRebuild::readsBack(sql::Database& db) {
    return tableReadsBack(db, "tesras_fts") && tableReadsBack(db, "tesras_tri");
}

void IndexRebuild::dropLeftovers(sql::Database& db) {
    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1; DROP TABLE IF EXISTS %2").arg(wordTable(), trigramTable()));
}

void IndexRebuild::checkStop() const {
    if (m_stopping && m_stopping()) throw Stopped{};
}

void IndexRebuild::run() {
    for (int pass = 0; pass < kMostPasses; ++pass) {
        begin();
        while (fill()) {
        }
        if (finish()) return;
    }
    throw std::runtime_error("the store changed faster than its index could be rebuilt");
}

void IndexRebuild::begin() {
    checkStop();
    m_insertWords.reset();
    m_insertTrigrams.reset();
    dropLeftovers(m_db);
    createFullTextTablesNamed(m_db, wordTable(), trigramTable());
    sql::Statement newest = m_db.prepare(QStringLiteral("SELECT coalesce(max(seq), 0) FROM index_changes"));
    m_seenChange = newest.step() ? newest.int64(0) : 0;
    m_lastRowId = 0;
    m_pending.clear();
    m_insertWords = m_db.prepare(
        QStringLiteral("INSERT INTO %1(rowid, uid, named, body, aux, tags) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .arg(wordTable()));
    m_insertTrigrams =
        m_db.prepare(QStringLiteral("INSERT INTO %1(rowid, uid, body) VALUES (?1, ?2, ?3)").arg(trigramTable()));
}

bool IndexRebuild::fill() {
    checkStop();
    if (m_pending.isEmpty()) {
        sql::Statement read = m_db.prepare(selectRows("WHERE rowid > ?1 ORDER BY rowid LIMIT ?2"));
        read.bind(1, m_lastRowId).bind(2, qint64(kReadAhead));
        while (read.step())
            m_pending.append(
                {read.int64(0), indexTextFor(item_row::itemFrom(read, 2), read.optText(1).value_or(QString()))});
        if (m_pending.isEmpty()) return false;
    }
    if (m_turns) m_turns->yieldIfAsked();
    QElapsedTimer writing;
    writing.start();
    sql::Transaction batch(m_db);
    qsizetype written = 0;
    while (written < m_pending.size() && (written == 0 || writing.elapsed() < kBatchMillis))
        writeRow(m_pending[written++]);
    batch.commit();
    m_lastRowId = m_pending[written - 1].rowId;
    m_pending.remove(0, written);
    return true;
}

void IndexRebuild::writeRow(const Row& row) {
    m_insertWords->bind(1, row.rowId)
        .bind(2, row.text.uid)
        .bind(3, row.text.named)
        .bind(4, row.text.body)
        .bind(5, row.text.aux)
        .bind(6, row.text.tags)
        .run();
    m_insertTrigrams->bind(1, row.rowId).bind(2, row.text.uid).bind(3, row.text.tri).run();
}

std::optional<IndexRebuild::Changes> IndexRebuild::changesSince() {
    Changes changes{.rows = {}, .newest = m_seenChange};
    sql::Statement oldest = m_db.prepare(QStringLiteral("SELECT min(seq) FROM index_changes"));
    // The log keeps its newest entries only: one that no longer reaches back to the last change seen has lost some.
    if (oldest.step() && !oldest.isNull(0) && oldest.int64(0) > m_seenChange + 1) return std::nullopt;
    sql::Statement log = m_db.prepare(QStringLiteral("SELECT seq, row FROM index_changes WHERE seq > ?1 ORDER BY seq"));
    log.bind(1, m_seenChange);
    while (log.step()) {
        changes.newest = log.int64(0);
        changes.rows.append(log.optInt64(1));
    }
    return changes;
}

void IndexRebuild::takeUp(const Changes& changes) {
    QList<qint64> rowIds;
    bool whole = false;
    for (const std::optional<qint64>& row : changes.rows) {
        if (!row) whole = true;
        // Rows after the last one written are written as they are when fill() gets to them.
        else if (*row <= m_lastRowId)
            rowIds.append(*row);
    }
    std::sort(rowIds.begin(), rowIds.end());
    rowIds.erase(std::unique(rowIds.begin(), rowIds.end()), rowIds.end());
    // Only deletions of many rows at once (clearing the history) log the whole index.
    if (whole) {
        for (const QString& table : {wordTable(), trigramTable()})
            m_db.exec(QStringLiteral("DELETE FROM %1 WHERE rowid NOT IN (SELECT rowid FROM tesras)").arg(table));
    }
    for (const qint64 rowId : std::as_const(rowIds)) {
        for (const QString& table : {wordTable(), trigramTable()})
            m_db.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(table)).bind(1, rowId).run();
        sql::Statement read = m_db.prepare(selectRows("WHERE rowid = ?1"));
        read.bind(1, rowId);
        if (read.step())
            writeRow({rowId, indexTextFor(item_row::itemFrom(read, 2), read.optText(1).value_or(QString()))});
    }
    m_seenChange = changes.newest;
    // Derived before some of these changes, perhaps: read again.
    m_pending.clear();
}

bool IndexRebuild::finish() {
    checkStop();
    // Most of what changed meanwhile is taken up in transactions of their own; the last one only takes up the rest.
    for (;;) {
        while (fill()) {
        }
        const std::optional<Changes> changes = changesSince();
        if (!changes) return false;
        if (changes->rows.size() <= kMostLeftForLast) break;
        if (m_turns) m_turns->yieldIfAsked();
        sql::Transaction batch(m_db);
        takeUp(*changes);
        batch.commit();
    }
    if (m_turns) m_turns->yieldIfAsked();
    sql::Transaction last(m_db);
    const std::optional<Changes> changes = changesSince();
    if (!changes) return false;
    takeUp(*changes);
    // Rows stored since the last fill (within this transaction, nothing more can come).
    for (;;) {
        sql::Statement read = m_db.prepare(selectRows("WHERE rowid > ?1 ORDER BY rowid LIMIT ?2"));
        read.bind(1, m_lastRowId).bind(2, qint64(kReadAhead));
        bool any = false;
        while (read.step()) {
            any = true;
            m_lastRowId = read.int64(0);
            writeRow({m_lastRowId, indexTextFor(item_row::itemFrom(read, 2), read.optText(1).value_or(QString()))});
        }
        if (!any) break;
    }
    // Statements on the fresh tables would keep them from being renamed.
    m_insertWords.reset();
    m_insertTrigrams.reset();
    m_db.exec(QStringLiteral("DROP TABLE tesras_fts; DROP TABLE tesras_tri; "
                             "ALTER TABLE %1 RENAME TO tesras_fts; ALTER TABLE %2 RENAME TO tesras_tri")
                  .arg(wordTable(), trigramTable()));
    IndexMerger::deferMerges(m_db);
    // Connections that keep the index's counts in memory read the whole index again.
    m_db.exec(QStringLiteral("INSERT INTO index_changes(row) VALUES (NULL)"));
    last.commit();
    return true;
}

} // namespace tesra::store
