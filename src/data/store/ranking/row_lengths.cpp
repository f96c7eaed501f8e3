/*
 * Keeps an in-memory table of token counts by rowid in step with the index's docsize table. A sync
 * compares the log's lowest and highest seq with the last seq applied, then does nothing, rereads
 * only the rows logged since, or reloads the whole table. Both routes decode each record into a
 * total and store it through the same setter, where -1 stands for unknown.
 */
#include "data/store/ranking/row_lengths.h"

#include <sqlite3.h>

namespace tesra::store {
namespace {

// A prepared statement for the few reads the memory makes from inside a ranked query.
class Query {
public:
    Query(sqlite3* db, const char* sql) { m_ok = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) == SQLITE_OK; }
    ~Query() { sqlite3_finalize(m_stmt); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    [[nodiscard]] bool ok() const { return m_ok; }
    sqlite3_stmt* operator*() const { return m_stmt; }
    // SQLITE_ROW, SQLITE_DONE or an error; an error makes the query not ok.
    int step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) m_ok = false;
        return rc;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = false;
};

// The total of a docsize record: one SQLite varint per column.
qint32 tokensOf(const void* blob, int bytes) {
    const auto* p = static_cast<const unsigned char*>(blob);
    qint64 total = 0;
    for (int at = 0; at < bytes;) {
        quint32 value = 0;
        // Seven bits a byte, high bits first, until a byte without the top bit: 0x82 0x2C gives (2
        // << 7) | 44 = 300. Five bytes are enough for 32 bits.
        for (int n = 0; at < bytes && n < 5; ++n) {
            const unsigned char byte = p[at++];
            value = (value << 7) | (byte & 0x7f);
            if (!(byte & 0x80)) break;
        }
        total += value;
    }
    return qint32(total);
}

} // namespace

bool RowLengths::sync(sqlite3* db) {
    Query bounds(db, "SELECT min(seq), max(seq) FROM index_changes");
    if (!bounds.ok() || bounds.step() != SQLITE_ROW) return m_usable = false;
    const bool anyLogged = sqlite3_column_type(*bounds, 1) != SQLITE_NULL;
    // Over an empty log min and max still give one row, of NULLs, hence the type check above. With
    // m_seen at 10, a log of 8 to 14 is replayed from 11; one of 12 to 14 has lost entry 11 and
    // forces a full load.
    const qint64 first = sqlite3_column_int64(*bounds, 0);
    const qint64 last = anyLogged ? sqlite3_column_int64(*bounds, 1) : 0;
    // Loaded before, and the log still holds every entry since: only the rows named since change.
    const bool incremental = m_usable && last >= m_seen && (!anyLogged || first <= m_seen + 1);
    if (incremental && last == m_seen) return true;
    if (incremental && applySince(db, m_seen)) {
        m_seen = last;
        return true;
    }
    // Also reached when applySince fails halfway: loadAll clears whatever it had already changed.
    m_usable = loadAll(db);
    m_seen = last;
    return m_usable;
}

bool RowLengths::loadAll(sqlite3* db) {
    m_tokens.clear();
    Query rows(db, "SELECT id, sz FROM tesras_fts_docsize");
    if (!rows.ok()) return false;
    while (rows.step() == SQLITE_ROW)
        set(sqlite3_column_int64(*rows, 0), tokensOf(sqlite3_column_blob(*rows, 1), sqlite3_column_bytes(*rows, 1)));
    return rows.ok();
}

bool RowLengths::applySince(sqlite3* db, qint64 seen) {
    Query changed(db, "SELECT row FROM index_changes WHERE seq > ?1 ORDER BY seq");
    Query size(db, "SELECT sz FROM tesras_fts_docsize WHERE id = ?1");
    if (!changed.ok() || !size.ok()) return false;
    sqlite3_bind_int64(*changed, 1, seen);
    while (changed.step() == SQLITE_ROW) {
        if (sqlite3_column_type(*changed, 0) == SQLITE_NULL) return false;
        const qint64 rowId = sqlite3_column_int64(*changed, 0);
        // A statement that has been stepped must be reset before it takes a new binding.
        sqlite3_reset(*size);
        sqlite3_bind_int64(*size, 1, rowId);
        // A logged row without a docsize record gets -1, so of() stops answering for it.
        const int rc = size.step();
        set(rowId, rc == SQLITE_ROW ? tokensOf(sqlite3_column_blob(*size, 0), sqlite3_column_bytes(*size, 0)) : -1);
    }
    return changed.ok() && size.ok();
}

void RowLengths::set(qint64 rowId, qint32 tokens) {
    if (rowId < 0) return;
    // An eighth more than needed spares a resize per new row: rowid 800 on 800 slots grows to 901,
    // the gaps unknown.
    if (rowId >= qint64(m_tokens.size())) m_tokens.resize(size_t(rowId) + 1 + m_tokens.size() / 8, -1);
    m_tokens[size_t(rowId)] = tokens;
}

} // namespace tesra::store
