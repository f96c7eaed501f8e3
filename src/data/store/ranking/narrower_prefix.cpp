#include "data/store/ranking/narrower_prefix.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/token_range.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>

namespace tesra::store {
namespace {

using token_range::lastBefore;
using token_range::pastAllStartingWith;

// Beyond this many words left out, the longer prefix is walked instead: each is looked up on its own.
constexpr int kMostWords = 64;
// Hits read per row counted, at most.
constexpr qint64 kHitsPerRow = 4;

// Whether the words from `from` to `to` (as bytes) hold at most `most` rows, within what `seen` says the words
// before them hold: each word's rows are counted from its own list, up to what is left of `most`. Counting a row
// costs a fraction of reading a hit from the vocabulary, so a longer prefix that leaves out too much of the
// shorter's is told apart cheaply, before any hit is read.
bool fewRows(sql::Statement& next, sql::Statement& rows, const QByteArray& from, const QByteArray& to, qint64 most,
             qint64& seen, int& words) {
    for (QString at = QString::fromUtf8(from);;) {
        next.reset();
        next.bind(1, at).bind(2, to);
        if (!next.step()) return true;
        const QString word = next.text(0);
        if (++words > kMostWords) return false;
        rows.reset();
        rows.bind(1, u'"' + QString(word).replace(u'"', QStringLiteral("\"\"")) + u'"').bind(2, most - seen + 1);
        if (rows.step()) seen += rows.int64(0);
        if (seen > most) return false;
        // The first word after this one and every word it starts.
        at = word + QChar(1);
    }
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
        weightlessTokens || !bm25::wholeWeights(weights))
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
    // The words before the longer prefix's, and those after them, that still start with the shorter. The upper
    // bounds as bytes: SQLite would take text of a 0xff byte for a character it is not.
    const std::pair<QByteArray, QByteArray> leftOut[] = {{shorter, lastBefore(longer)},
                                                         {*pastLonger, lastBefore(*pastShorter)}};
    {
        sql::Statement next = db.prepare(
            QStringLiteral("SELECT term FROM temp.tesras_fts_words WHERE term >= ?1 AND term <= ?2 LIMIT 1"));
        sql::Statement rows = db.prepare(
            QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM tesras_fts WHERE tesras_fts MATCH ?1 LIMIT ?2)"));
        qint64 seen = 0;
        int words = 0;
        for (const auto& [from, to] : leftOut) {
            if (!fewRows(next, rows, from, to, most, seen, words)) return std::nullopt;
        }
    }
    sql::Statement words =
        db.prepare(QStringLiteral("SELECT doc, %1 FROM temp.tesras_fts_words WHERE term >= ?1 AND term <= ?2 LIMIT ?3")
                       .arg(weightOfColumn));
    NarrowerPrefix narrower;
    // A word is in a row once or more: its hits, read one by one, are bounded by a few times its rows.
    const qint64 mostHits = most * kHitsPerRow;
    qint64 hits = 0;
    for (const auto& [from, to] : leftOut) {
        words.reset();
        words.bind(1, QString::fromUtf8(from)).bind(2, to).bind(3, mostHits - hits + 1);
        for (qsizetype c = 0; c < columns.size(); ++c)
            words.bind(int(4 + 2 * c), columns[c])
                .bind(int(5 + 2 * c), size_t(c) < weights.size() ? weights[size_t(c)] : 1.0);
        while (words.step()) {
            if (++hits > mostHits) return std::nullopt;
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
