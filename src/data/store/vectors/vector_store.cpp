/*
 * Keeps embeddings as one row per chunk and finds the items that still lack them. The item query
 * and the count share one condition, so both agree on what is pending. Storing a non-empty set
 * takes an item out of both, and clearing the table brings every item that meets the other
 * conditions back.
 */
#include "data/store/vectors/vector_store.h"

#include "data/sqlite/statement.h"
#include "data/store/blank_text.h"
#include "data/store/item_list.h"
#include "data/store/savepoint.h"
#include "data/store/tesra_db.h"
#include "data/store/vectors/float_blob.h"

namespace tesra::store {
namespace {

// Level 3 is the analysis that brings embeddings.
constexpr int kVectorLevel = 3;

// The items that need vectors: analysed far enough, unheld, with text, and without a vector.
QByteArray needingVectorsWhere(const char* tail) {
    // Starts with the alias r because it directly follows the table name. A NULL content is left
    // out too, as its comparison is not true. A single chunk row is enough to count as having
    // vectors.
    return QByteArray("r WHERE r.enrich_level >= ?1 AND r.held_by IS NULL AND trim(r.content, ") + kBlankChars +
           ") != '' AND NOT EXISTS (SELECT 1 FROM vectors v WHERE v.uid = r.uid)" + tail;
}

} // namespace

VectorStore::VectorStore(TesraDb& store) : m_sql(store.connection()) {}

void VectorStore::upsertVectors(const QString& uid, const QList<QList<double>>& vectors) {
    if (vectors.isEmpty()) return;
    Savepoint write(m_sql.db());
    // Deleting first matters when the new set is shorter: going from 5 chunks to 3 would otherwise
    // leave old chunks 3 and 4 behind.
    m_sql("DELETE FROM vectors WHERE uid = ?1")->bind(1, uid).run();
    auto insert = m_sql("INSERT INTO vectors (uid, chunk, dim, vec) VALUES (?1, ?2, ?3, ?4)");
    for (qsizetype chunk = 0; chunk < vectors.size(); ++chunk) {
        const QList<double>& vector = vectors[chunk];
        insert->bind(1, uid).bind(2, qint64(chunk)).bind(3, qint64(vector.size())).bind(4, floatBlob(vector));
        insert->run();
    }
    write.release();
}

QList<StoredVector> VectorStore::allVectors() {
    // The order puts an item's chunks side by side, which the uid sharing below needs since it
    // compares only with the previous row.
    auto st = m_sql("SELECT uid, chunk, dim, vec FROM vectors ORDER BY uid, chunk");
    QList<StoredVector> vectors;
    QString previousUid;
    while (st->step()) {
        StoredVector vector;
        // The chunks of one item share one uid string instead of a copy each.
        vector.uid = st->text(0);
        if (vector.uid == previousUid) vector.uid = previousUid;
        previousUid = vector.uid;
        vector.chunk = st->int32(1);
        const QByteArray blob = st->blob(3);
        vector.values = floatsFromBlob(blob.constData(), blob.size(), st->int64(2));
        vectors.append(std::move(vector));
    }
    return vectors;
}

QList<models::Tesra> VectorStore::needingVectors(int limit) {
    static const QByteArray sql =
        selectItemsSql(needingVectorsWhere(" ORDER BY r.created_at DESC LIMIT ?2").constData());
    auto st = m_sql(sql.constData());
    // SQLite reads a negative limit as no limit; 0 gives no items.
    st->bind(1, kVectorLevel).bind(2, limit);
    return itemsOf(*st);
}

int VectorStore::countNeedingVectors() {
    static const QByteArray sql = "SELECT COUNT(*) FROM tesras " + needingVectorsWhere("");
    auto st = m_sql(sql.constData());
    st->bind(1, kVectorLevel);
    return st->step() ? st->int32(0) : 0;
}

void VectorStore::clearVectors() { m_sql("DELETE FROM vectors")->run(); }

} // namespace tesra::store
