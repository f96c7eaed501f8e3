#pragma once

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// A typed prefix's hit counts in the rows of a shorter prefix its token extends ("netw" in those of "net"):
// every word the longer starts starts with the shorter, so the longer's rows are among the shorter's, and in each
// the longer's hit count is the shorter's less the hits of the words the shorter starts and the longer does not
// ("net", "netflix"). Those are read word by word from the index's vocabulary, which costs little when the two
// differ by a letter or two, where walking the longer prefix merges the lists of all its words.
class NarrowerPrefix {
public:
    // None when it cannot be had exactly: column weights that are not whole numbers (the subtraction would round
    // where adding the hits does not), a column of no weight that holds tokens (a row could match with a hit count
    // of 0), a token that does not end in an ASCII character; or when it costs more than a walk: the words left out
    // hold more than `most` rows (counted before any hit is read) or more than a few hits a row. Runs in the
    // caller's read transaction; throws sql::SqlError (an interrupt included).
    static std::optional<NarrowerPrefix> of(sql::Database& db, const QByteArray& shorter, const QByteArray& longer,
                                            const std::vector<double>& weights, bool weightlessTokens, qint64 most);

    // The index's vocabulary on the connection, which of() reads.
    static void addVocabulary(sql::Database& db);

    // The longer prefix's hit count in a row whose hit count of the shorter is f; 0 when it does not match.
    [[nodiscard]] double countIn(quint32 row, double f) const {
        const size_t word = row >> 6;
        if (word >= m_rows.size() || (m_rows[word] >> (row & 63) & 1) == 0) return f;
        return f - m_taken.value(row);
    }

private:
    // The weighted hits to take out of each row that has any, and those rows as one bit per rowid: the shorter
    // prefix's rows are asked for one by one, most of them have nothing to take out, and a bit says so for a
    // fraction of what a look in the table costs.
    QHash<quint32, double> m_taken;
    std::vector<quint64> m_rows;
};

} // namespace tesra::store
