// Item rows of TesraDb: writes with their index rows, deletes with every row that hangs on an item, and the
// point reads of the repository.
#include "data/store/tesra_db.h"

#include "data/sqlite/sql_error.h"
#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"
#include "data/store/item_row.h"
#include "data/store/savepoint.h"
#include "data/store/tally/item_tally.h"

#include <QLoggingCategory>

#include <sqlite3.h>

namespace tesra::store {
namespace {

Q_LOGGING_CATEGORY(lcWarmUp, "tesra.store.warmup")

QByteArray selectItems(const char* rest) {
    return QByteArray("SELECT ") + item_row::readColumns() + " FROM tesras " + rest;
}

} // namespace

std::pair<qint64, QString> TesraDb::upsertRowInTxn(const models::Tesra& item, bool haveBlob) {
    // have_blob is kept from the first write: later writes do not know whether the file arrived since.
    static const QByteArray sql = item_row::upsertSql(/*asNew=*/false);
    auto upsertRow = statement(sql.constData());
    item_row::bindWritten(*upsertRow, item, haveBlob);
    upsertRow->run();

    auto read = statement("SELECT rowid, attachment_text FROM tesras WHERE uid = ?1");
    read->bind(1, item.uid);
    read->step();
    return {read->int64(0), read->optText(1).value_or(QString())};
}

void TesraDb::upsert(const models::Tesra& item, bool haveBlob, bool queuePush) {
    // A savepoint, so a caller may group many writes in one transaction of its own and still lose only the
    // failed item's rows when one write fails.
    Savepoint write(m_db);
    std::optional<models::Tesra> stamped;
    if (queuePush) {
        if (const qint64 stamp = changeStamp(item.uid, item.updatedAt); stamp != item.updatedAt) {
            stamped = item;
            stamped->updatedAt = stamp;
        }
    }
    const models::Tesra& written = stamped ? *stamped : item;
    const auto [rowId, attachmentText] = upsertRowInTxn(written, haveBlob);
    writeIndexRows(rowId, indexTextFor(written, attachmentText));
    if (queuePush) queueOpInTxn(written.uid, kOpPush, written.updatedAt);
    write.release();
}

qint64 TesraDb::changeStamp(const QString& uid, qint64 now) {
    const auto stored = updatedAtOf(uid);
    return stored && *stored >= now ? *stored + 1 : now;
}

void TesraDb::warmWrites() {
    // Made up so no stored item has it; undone anyway.
    static const QString probe = QStringLiteral("tesra-warm-up-a7c1e0d2");
    try {
        (void)uidByContent(probe);
        const sql::Transaction undone(m_db);
        models::Tesra item;
        item.uid = probe;
        item.content = probe;
        item.preview = probe;
        item.byteSize = probe.size();
        upsert(item, false, false);
        (void)getByUid(probe);
    } catch (const std::exception& e) {
        // Costs the first capture its few milliseconds, nothing else.
        qCWarning(lcWarmUp) << "write warm-up failed:" << e.what();
    }
}

QList<TesraDb::RowFailure> TesraDb::insertNew(const QList<NewRow>& rows, bool queuePush) {
    // A plain insert: a uid that has a row after all fails here rather than getting index rows of another row.
    static const QByteArray sql =
        QByteArray("INSERT INTO tesras(") + item_row::writtenColumns() + ") VALUES (" + item_row::writtenValues() + ")";
    QList<RowFailure> failures;
    QList<std::pair<qint64, qsizetype>> written;
    written.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const NewRow& row = rows[i];
        try {
            Savepoint write(m_db);
            auto insert = statement(sql.constData());
            item_row::bindWritten(*insert, row.item, row.haveBlob);
            insert->run();
            const qint64 rowId = m_db.lastInsertRowId();
            if (queuePush) queueOpInTxn(row.item.uid, kOpPush, row.item.updatedAt);
            write.release();
            written.append({rowId, i});
        } catch (const std::exception& e) {
            // Without the caller's transaction the rows after this one would each be committed on their own.
            if (!m_db.inTransaction()) throw;
            const auto* sql = dynamic_cast<const sql::SqlError*>(&e);
            failures.append({i, QString::fromUtf8(e.what()), sql && sql->code() == SQLITE_FULL});
        }
    }
    for (const auto& [rowId, i] : written)
        insertIndexRows(rowId, rows[i].text);
    return failures;
}

void TesraDb::upsertMany(const QList<models::Tesra>& items, const QHash<QString, IndexText>& derived,
                         const HaveBlob& haveBlob) {
    sql::Transaction tx(m_db);
    upsertManyInTxn(items, derived, haveBlob);
    tx.commit();
}

void TesraDb::upsertManyInTxn(const QList<models::Tesra>& items, const QHash<QString, IndexText>& derived,
                              const HaveBlob& haveBlob, const std::function<void()>& between) {
    // Every item row before any index row (see insertIndexRows): interleaved, each upsert wrote the previous
    // item's terms out as a segment of their own, twenty times the cost of the rest of the write.
    QList<std::pair<qint64, QString>> rows;
    rows.reserve(items.size());
    for (const models::Tesra& item : items) {
        if (between) between();
        rows.append(upsertRowInTxn(item, haveBlob && haveBlob(item)));
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (between) between();
        const auto& [rowId, attachmentText] = rows[i];
        const auto given = derived.constFind(items[i].uid);
        if (attachmentText.isEmpty() && given != derived.constEnd())
            writeIndexRows(rowId, *given);
        else
            writeIndexRows(rowId, indexTextFor(items[i], attachmentText));
    }
}

void TesraDb::touch(const QString& uid, qint64 time, bool queuePush) {
    sql::Transaction tx(m_db);
    if (queuePush) time = changeStamp(uid, time);
    statement("UPDATE tesras SET created_at = ?2, updated_at = ?2 WHERE uid = ?1")->bind(1, uid).bind(2, time).run();
    if (queuePush) queueOpInTxn(uid, kOpPush, time);
    tx.commit();
}

void TesraDb::deleteItemRowsInTxn(const QString& uid) {
    if (const auto rowId = rowIdOf(uid)) {
        statement("DELETE FROM tesras WHERE rowid = ?1")->bind(1, *rowId).run();
        deleteIndexRows(*rowId);
    }
    statement("DELETE FROM vectors WHERE uid = ?1")->bind(1, uid).run();
    statement("DELETE FROM ai_records WHERE uid = ?1")->bind(1, uid).run();
    deletePersonalRowsInTxn(uid);
}

void TesraDb::deletePersonalRowsInTxn(const QString& uid) {
    statement("DELETE FROM query_memory WHERE uid = ?1")->bind(1, uid).run();
    statement("DELETE FROM copy_context WHERE uid = ?1")->bind(1, uid).run();
    statement("DELETE FROM context_memory WHERE kind = 'uid' AND key = ?1")->bind(1, uid).run();
}

void TesraDb::deleteItem(const QString& uid) {
    sql::Transaction tx(m_db);
    deleteItemRowsInTxn(uid);
    tx.commit();
}

void TesraDb::deleteAndQueue(const QString& uid, qint64 time, bool queueDelete) {
    sql::Transaction tx(m_db);
    // The delete is a change made here like an edit: stamped after the copy it deletes, so it outranks every
    // version of the item this device has seen, also one stamped by a clock ahead of this one.
    if (queueDelete) time = changeStamp(uid, time);
    statement("DELETE FROM pending_ops WHERE uid = ?1 AND op = 'push'")->bind(1, uid).run();
    statement("DELETE FROM sync_rejections WHERE uid = ?1 AND op = 'push'")->bind(1, uid).run();
    if (queueDelete) queueOpInTxn(uid, kOpDelete, time);
    deleteItemRowsInTxn(uid);
    tx.commit();
}

void TesraDb::queueOpInTxn(const QString& uid, QStringView op, qint64 time) {
    const QString opText = op.toString();
    statement("INSERT INTO pending_ops(uid, op, queued_at, version) VALUES (?1, ?2, ?3, ?4) "
              "ON CONFLICT(uid, op) DO UPDATE SET queued_at = excluded.queued_at, version = excluded.version")
        ->bind(1, uid)
        .bind(2, opText)
        .bind(3, time)
        .bind(4, nextQueueVersion())
        .run();
    statement("DELETE FROM sync_rejections WHERE uid = ?1 AND op = ?2")->bind(1, uid).bind(2, opText).run();
}

std::optional<models::Tesra> TesraDb::getByUid(const QString& uid) {
    static const QByteArray sql = selectItems("WHERE uid = ?1");
    auto st = statement(sql.constData());
    st->bind(1, uid);
    if (!st->step()) return std::nullopt;
    return item_row::itemFrom(*st);
}

QList<models::Tesra> TesraDb::byUids(const QStringList& uids) { return itemsByUids(uids, item_row::ItemForm::whole); }

QList<models::Tesra> TesraDb::listedByUids(const QStringList& uids) {
    return itemsByUids(uids, item_row::ItemForm::listed);
}

QList<models::Tesra> TesraDb::itemsByUids(const QStringList& uids, item_row::ItemForm form) {
    if (uids.isEmpty()) return {};
    // One placeholder per uid: callers pass one page of the result window, far below SQLite's limit.
    QString placeholders;
    for (qsizetype i = 0; i < uids.size(); ++i)
        placeholders += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    sql::Statement st = m_db.prepare(QStringLiteral("SELECT %1 FROM tesras WHERE held_by IS NULL AND uid IN (%2)")
                                         .arg(item_row::columns(form), placeholders));
    for (qsizetype i = 0; i < uids.size(); ++i)
        st.bind(int(i + 1), uids[i]);
    QHash<QString, models::Tesra> found;
    while (st.step()) {
        models::Tesra item = item_row::itemFrom(st, 0, form, m_db);
        found.insert(item.uid, std::move(item));
    }
    QList<models::Tesra> ordered;
    ordered.reserve(uids.size());
    for (const QString& uid : uids) {
        const auto it = found.constFind(uid);
        if (it != found.constEnd()) ordered.append(*it);
    }
    return ordered;
}

QList<models::Tesra> TesraDb::allRows() {
    static const QByteArray sql = selectItems("WHERE held_by IS NULL ORDER BY created_at DESC");
    auto st = statement(sql.constData());
    QList<models::Tesra> items;
    while (st->step())
        items.append(item_row::itemFrom(*st));
    return items;
}

QStringList TesraDb::allUids() {
    auto st = statement("SELECT uid FROM tesras WHERE held_by IS NULL ORDER BY created_at DESC");
    QStringList uids;
    while (st->step())
        uids.append(st->text(0));
    return uids;
}

std::optional<QString> TesraDb::uidByContent(const QString& text) {
    // Only plain text items: a photo or file whose extracted text equals a copied text is not a duplicate
    // of it, and refreshing it instead would lose the copy.
    const qint64 hash = contentHash(text);
    // Binding the text writes it out as UTF-8: for a long text, only once some row has its hash.
    {
        auto any = statement("SELECT 1 FROM tesras WHERE content_hash = ?1 LIMIT 1");
        any->bind(1, hash);
        if (!any->step()) return std::nullopt;
    }
    auto st = statement("SELECT uid FROM tesras WHERE content_hash = ?1 AND content = ?2 AND held_by IS NULL "
                        "AND kind = 'string' AND blob_key IS NULL LIMIT 1");
    st->bind(1, hash).bind(2, text);
    if (!st->step()) return std::nullopt;
    return st->text(0);
}

std::optional<qint64> TesraDb::updatedAtOf(const QString& uid) {
    auto st = statement("SELECT updated_at FROM tesras WHERE uid = ?1");
    st->bind(1, uid);
    if (!st->step()) return std::nullopt;
    return st->int64(0);
}

std::optional<QString> TesraDb::mostRecentUid() { return nthMostRecentUid(1); }

std::optional<QString> TesraDb::nthMostRecentUid(int n) {
    if (n < 1) return std::nullopt;
    // Times are whole seconds: of two copies made in the same second, the one written last is the newer.
    auto st = statement(
        "SELECT uid FROM tesras WHERE held_by IS NULL ORDER BY created_at DESC, rowid DESC LIMIT 1 OFFSET ?1");
    st->bind(1, n - 1);
    if (!st->step()) return std::nullopt;
    return st->text(0);
}

LocalAggregate TesraDb::localAggregate() {
    const ItemTotals totals = ItemTally::read(m_db);
    return {totals.bytes, totals.kept};
}

} // namespace tesra::store
