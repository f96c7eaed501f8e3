#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

struct sqlite3;

namespace tesra::store {

// The token count of every row of the word index, by rowid, as bm25() reads it from the index's docsize
// table: loaded once, then brought up to date from the log of rewritten index rows (index_changes).
class RowLengths {
public:
    // Brings the counts up to the snapshot of the running statement; false when they cannot be trusted.
    bool sync(sqlite3* db);

    // The row's count, or none when the memory does not know it.
    [[nodiscard]] std::optional<qint32> of(qint64 rowId) const {
        if (!m_usable || rowId < 0 || rowId >= qint64(m_tokens.size()) || m_tokens[size_t(rowId)] < 0)
            return std::nullopt;
        return m_tokens[size_t(rowId)];
    }

private:
    bool loadAll(sqlite3* db);
    // Reads again the rows the log names after `seen`; false when it asks for everything (a rebuilt index).
    bool applySince(sqlite3* db, qint64 seen);
    void set(qint64 rowId, qint32 tokens);

    std::vector<qint32> m_tokens;
    qint64 m_seen = 0;
    bool m_usable = false;
};

} // namespace tesra::store
