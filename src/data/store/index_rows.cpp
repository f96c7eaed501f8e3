// Full-text index rows of TesraDb. An item's rows in "tesras_fts" and "tesras_tri" carry the rowid of its
// "tesras" row: the uid column of a full-text table is not indexed, so finding rows by uid would scan the
// whole index on every capture, while a rowid is a direct lookup.
#include "data/store/tesra_db.h"

#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"
#include "data/store/index_merger.h"
#include "data/store/item_row.h"
#include "data/store/schema.h"
#include "util/threads/chunked_map.h"

#include <QSet>

namespace tesra::store {
namespace {

QByteArray selectRowsForIndex(const char* where) {
    return QByteArray("SELECT rowid, attachment_text, ") + item_row::readColumns() + " FROM tesras" + where;
}

// Items per batch of the bulk writers: derived on worker threads while the previous batch is written.
constexpr qsizetype kBulkBatch = 1024;

} // namespace

std::optional<qint64> TesraDb::rowIdOf(const QString& uid) {
    auto st = statement("SELECT rowid FROM tesras WHERE uid = ?1");
    st->bind(1, uid);
    if (!st->step()) return std::nullopt;
    return st->int64(0);
}

void TesraDb::deleteIndexRows(qint64 rowId) {
    statement("DELETE FROM tesras_fts WHERE rowid = ?1")->bind(1, rowId).run();
    statement("DELETE FROM tesras_tri WHERE rowid = ?1")->bind(1, rowId).run();
    logIndexChange(rowId);
}

void TesraDb::logIndexChange(std::optional<qint64> rowId) {
    statement("INSERT INTO index_changes(row) VALUES (?1)")->bind(1, rowId).run();
}

void TesraDb::writeIndexRows(qint64 rowId, const IndexText& text) {
    deleteIndexRows(rowId);
    insertIndexRows(rowId, text);
}

void TesraDb::reindexFts(const QString& uid) {
    static const QByteArray sql = selectRowsForIndex(" WHERE uid = ?1");
    auto st = statement(sql.constData());
    st->bind(1, uid);
    if (!st->step()) return;
    const qint64 rowId = st->int64(0);
    const QString attachmentText = st->optText(1).value_or(QString());
    const models::Tesra item = item_row::itemFrom(*st, 2);
    writeIndexRows(rowId, indexTextFor(item, attachmentText));
}

void TesraDb::reindexAll() {
    // Dropping a table fails while a statement on it is prepared and active; leased statements are reset.
    m_db.exec(QStringLiteral("DROP TABLE IF EXISTS tesras_fts; DROP TABLE IF EXISTS tesras_tri;"));
    createFullTextTables(m_db);
    struct Row {
        qint64 rowId;
        QString attachmentText;
        models::Tesra item;
    };
    QList<Row> rows;
    {
        static const QByteArray sql = selectRowsForIndex("");
        auto st = statement(sql.constData());
        while (st->step())
            rows.append({st->int64(0), st->optText(1).value_or(QString()), item_row::itemFrom(*st, 2)});
    }
    const auto derive = [&rows](qsizetype i) { return indexTextFor(rows[i].item, rows[i].attachmentText); };
    const auto write = [&](qsizetype start, const QList<IndexText>& texts) {
        for (qsizetype i = 0; i < texts.size(); ++i)
            insertIndexRows(rows[start + i].rowId, texts[i]);
    };
    deriveAndWrite(rows.size(), derive, write);
    logIndexChange(std::nullopt);
}

bool TesraDb::indexMergesPending() const { return m_merger && m_merger->awaited(); }

bool TesraDb::indexPairsWithItems() {
    for (const char* sql : {"SELECT count(*) FROM (SELECT r.uid, f.uid AS fts, t.uid AS tri FROM tesras r "
                            "LEFT JOIN tesras_fts f ON f.rowid = r.rowid LEFT JOIN tesras_tri t ON t.rowid = r.rowid "
                            "ORDER BY r.rowid LIMIT 32) WHERE fts IS NOT uid OR tri IS NOT uid",
                            "SELECT count(*) FROM (SELECT r.uid, f.uid AS fts, t.uid AS tri FROM tesras r "
                            "LEFT JOIN tesras_fts f ON f.rowid = r.rowid LEFT JOIN tesras_tri t ON t.rowid = r.rowid "
                            "ORDER BY r.rowid DESC LIMIT 32) WHERE fts IS NOT uid OR tri IS NOT uid"}) {
        if (countOf(sql) > 0) return false;
    }
    return true;
}

bool TesraDb::indexIntact() {
    for (const char* sql : {"INSERT INTO tesras_fts(tesras_fts) VALUES ('integrity-check')",
                            "INSERT INTO tesras_tri(tesras_tri) VALUES ('integrity-check')"}) {
        try {
            m_db.exec(QString::fromLatin1(sql));
        } catch (const sql::SqlError& e) {
            // Damage reads as SQLITE_CORRUPT; any other failure of a check that only reads is damage too, as far
            // as a rebuild is concerned.
            if (e.isInterrupt()) throw;
            return false;
        }
    }
    return true;
}

void TesraDb::insertIndexRows(qint64 rowId, const IndexText& text) {
    statement("INSERT INTO tesras_fts(rowid, uid, named, body, aux, tags) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        ->bind(1, rowId)
        .bind(2, text.uid)
        .bind(3, text.named)
        .bind(4, text.body)
        .bind(5, text.aux)
        .bind(6, text.tags)
        .run();
    statement("INSERT INTO tesras_tri(rowid, uid, body) VALUES (?1, ?2, ?3)")
        ->bind(1, rowId)
        .bind(2, text.uid)
        .bind(3, text.tri)
        .run();
}

void TesraDb::bulkLoad(const QList<models::Tesra>& items, const HaveBlob& haveBlob,
                       const QHash<QString, IndexText>& derived) {
    // Every written column is replaced on a repeated uid, as a fresh insert would; the row keeps its rowid,
    // which its index rows share. (Looking the rowid up inside an INSERT OR REPLACE costs three times the
    // whole index write.)
    static const QByteArray insertSql = item_row::upsertSql(/*asNew=*/true);
    auto insertItem = statement(insertSql.constData());

    const auto derive = [&](qsizetype i) {
        const auto it = derived.constFind(items[i].uid);
        return it != derived.constEnd() ? *it : indexTextFor(items[i]);
    };
    // A uid met twice in the list keeps one row and one set of index rows. A uid already in the database
    // makes the index insert fail, which rolls the whole load back: this is for empty databases only.
    QSet<QString> written;
    written.reserve(items.size());
    // Each batch's item rows before its index rows (see insertIndexRows).
    const auto write = [&](qsizetype start, const QList<IndexText>& texts) {
        // The batch's last entry of each uid: the one whose index rows are written.
        QHash<QString, qsizetype> lastOf;
        QList<qint64> rowIds(texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const models::Tesra& item = items[start + i];
            item_row::bindWritten(*insertItem, item, haveBlob && haveBlob(item));
            insertItem->run();
            qint64 rowId = m_db.lastInsertRowId();
            if (written.contains(item.uid)) {
                rowId = *rowIdOf(item.uid);
                // Indexed by an earlier batch.
                if (!lastOf.contains(item.uid)) deleteIndexRows(rowId);
            }
            written.insert(item.uid);
            rowIds[i] = rowId;
            lastOf.insert(item.uid, i);
        }
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (lastOf.value(items[start + i].uid) == i) insertIndexRows(rowIds[i], texts[i]);
        }
    };
    sql::Transaction tx(m_db);
    deriveAndWrite(items.size(), derive, write);
    logIndexChange(std::nullopt);
    tx.commit();
}

void TesraDb::deriveAndWrite(qsizetype count, const std::function<IndexText(qsizetype)>& derive,
                             const std::function<void(qsizetype, const QList<IndexText>&)>& write) {
    // Workers call `derive`, which reads the caller's data: a failed write does not return while a batch is
    // still being derived, as dropping a map cancels it and waits for its running chunks.
    const auto deriveBatch = [&](qsizetype start) {
        return threads::mapped(std::min(kBulkBatch, count - start),
                               [&derive, start](qsizetype i) { return derive(start + i); });
    };
    threads::ChunkedFuture<IndexText> next = deriveBatch(0);
    IndexMerger::mergeWhileWriting(m_db, [&] {
        for (qsizetype start = 0; start < count; start += kBulkBatch) {
            const QList<IndexText> texts = next.results();
            if (start + kBulkBatch < count) next = deriveBatch(start + kBulkBatch);
            write(start, texts);
        }
    });
}

} // namespace tesra::store
