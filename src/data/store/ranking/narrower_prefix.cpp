#include "data/store/ranking/narrower_prefix.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>

namespace tesra::store {
namespace {

// The first token after every token that starts with `token`; none when its last character is not ASCII (the
// next byte up could then be no character at all).
std::optional<QByteArray> pastAllStartingWith(const QByteArray& token) {
    if (token.isEmpty() || quint8(token.back()) >= 0x7f) return std::nullopt;
    QByteArray past = token;
    past.back() = char(past.back() + 1);
    return past;
}

// The last of the tokens before `token`, as a bound the vocabulary compares byte by byte: every token before it is
// at most this, and none after. A bound of `term < token` would be read as `term <= token`, every hit of `token`
// read and then left out by SQLite (as long as walking the longer prefix).
QByteArray lastBefore(const QByteArray& token) {
    QByteArray last = token;
    last.back() = char(last.back() - 1);
    // No byte of UTF-8 text is 0xff: whatever follows the lowered byte, the token stays below.
    return last + char(0xff);
}

bool wholeNumbers(const std::vector<double>& weights) {
    for (const double weight : weights) {
        if (!(std::abs(weight) < 1e12) || std::trunc(weight) != weight) return false;
    }
    return true;
}

} // namespace

void NarrowerPrefix::addVocabulary(sql::Database& db) {
    // Each hit of a word as (word, row, column name, position). A schema change of its own: made when the
    // connection opens, so that no query pays for the statements it makes SQLite prepare again.
    db.exec(QStringLiteral(
        "CREATE VIRTUAL TABLE IF NOT EXISTS temp.tesras_fts_words USING fts5vocab(main, tesras_fts, instance)"));
}

std::optional<NarrowerPrefix> NarrowerPrefix::of(sql::Database& db, const QByteArray& shorter, const QByteArray& longer,
                                                 const std::vector<double>& weights, bool weightlessTokens,
                                                 qint64 most) {
    const std::optional<QByteArray> pastShorter = pastAllStartingWith(shorter);
    const std::optional<QByteArray> pastLonger = pastAllStartingWith(longer);
    if (!longer.startsWith(shorter) || !pastShorter || !pastLonger || quint8(longer.back()) < 0x21 ||
        weightlessTokens || !wholeNumbers(weights))
        return std::nullopt;
    addVocabulary(db);
    // Each hit's weight as the hit count adds it: the column's, 1 for a column beyond the weights.
    QStringList columns;
    {
        sql::Statement names = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info('tesras_fts')"));
        while (names.step())
            columns << names.text(0);
    }
    QString weightOfColumn = QStringLiteral("CASE col");
    for (qsizetype c = 0; c < columns.size(); ++c)
        weightOfColumn += QStringLiteral(" WHEN ?%1 THEN ?%2").arg(4 + 2 * c).arg(5 + 2 * c);
    weightOfColumn += QStringLiteral(" ELSE 1.0 END");
    sql::Statement words =
        db.prepare(QStringLiteral("SELECT doc, %1 FROM temp.tesras_fts_words WHERE term >= ?1 AND term <= ?2 LIMIT ?3")
                       .arg(weightOfColumn));
    NarrowerPrefix narrower;
    qint64 hits = 0;
    // The words before the longer prefix's, and those after them, that still start with the shorter.
    for (const auto& [from, to] :
         {std::pair{shorter, lastBefore(longer)}, std::pair{*pastLonger, lastBefore(*pastShorter)}}) {
        words.reset();
        // The upper bound as bytes: SQLite would take text of a 0xff byte for a character it is not.
        words.bind(1, QString::fromUtf8(from)).bind(2, to).bind(3, most - hits + 1);
        for (qsizetype c = 0; c < columns.size(); ++c)
            words.bind(int(4 + 2 * c), columns[c])
                .bind(int(5 + 2 * c), size_t(c) < weights.size() ? weights[size_t(c)] : 1.0);
        while (words.step()) {
            if (++hits > most) return std::nullopt;
            const qint64 row = words.int64(0);
            if (row < 0 || row > std::numeric_limits<quint32>::max()) return std::nullopt;
            narrower.m_taken[quint32(row)] += words.real(1);
            const size_t word = size_t(row) >> 6;
            if (word >= narrower.m_rows.size()) narrower.m_rows.resize(word + 1 + narrower.m_rows.size() / 8, 0);
            narrower.m_rows[word] |= quint64(1) << (row & 63);
        }
    }
    return narrower;
}

} // namespace tesra::store
