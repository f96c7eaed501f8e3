#pragma once

#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/phrase_cells.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

#include <utility>

struct Fts5Context;
struct Fts5ExtensionApi;
struct sqlite3_context;

namespace tesra::sql {
class Database;
}

namespace tesra::store {

class RowLengths;

// The rows of a query's relevance page, in score order, and how many rows the query matches.
struct RankedRows {
    // Up to the page's last row, with every row tied with it: the rows of one score in no particular order.
    std::vector<PhraseCells::Ranked> rows;
    qint64 matches = 0;
};

// A connection's memory of the rows each typed prefix matches ("s"*, "se"*, "ser"*: the first keystrokes match
// most items, and every keystroke asks for a new prefix), kept as PhraseCells so that a relevance page walks only
// the rows that can make it. A prefix's rows are gathered by one walk when it is first asked for (or recorded
// while a query ranks every match, tesra_bm25_best), then kept current from the log of rewritten index rows
// (index_changes); the least recently asked prefixes are dropped beyond a budget of rows.
class PrefixRanking {
public:
    explicit PrefixRanking(RowLengths& lengths) : m_lengths(lengths) {}

    // Whether the full-text expression is one this memory ranks: a single prefix term as the search writes a
    // typed word ("s"*, "server"*, "docs.python.org/3/l"*, one phrase).
    [[nodiscard]] static bool serves(QStringView expression);
    // Whether it is a served prefix of one or two ASCII letters or digits, which the index keeps lists for.
    [[nodiscard]] static bool isIndexedPrefix(QStringView expression);
    // The served terms of an expression that is one of them or an AND of a few ("network"* AND "t"*, as the
    // search writes typed words), in order; none for any other expression.
    [[nodiscard]] static std::optional<QStringList> termsOf(QStringView expression);

    // The best rows of the expression (one served term or an AND of them) by tesra_bm25 with the given column
    // weights (the same scores, the same doubles), or none when the expression is not one it ranks. A term not
    // known yet is learnt first, with one walk over its matches. The caller holds one read transaction around this call and whatever reads
    // the rows, so both see one snapshot. Throws SqlError (an interrupt included).
    [[nodiscard]] std::optional<RankedRows> best(sql::Database& db, const QString& expression,
                                                 const std::vector<double>& weights, int limit);

    // How many walks learnt a prefix on this connection: a prefix kept current needs none.
    [[nodiscard]] qint64 walks() const { return m_walks; }

    // tesra_phrase_rows(tesras_fts): hands the current row of the read in progress to the memory.
    void collect(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx);

    // Beyond this many rows over all prefixes, the least recently asked go.
    static constexpr qint64 kRowBudget = 24'000'000;

private:
    struct Prefix {
        PhraseCells cells;
        std::vector<double> weights;
        // The last log entry the cells include, and the highest rowid they have held.
        qint64 seen = 0;
        quint32 highestRow = 0;
        // The index's row count and average length at `seen`.
        bm25::Totals totals;
        quint64 asked = 0;
    };
    // What the read in progress gathers.
    struct Collector {
        const std::vector<double>* weights = nullptr;
        // Rows matched, or none when only the totals are wanted.
        std::vector<PhraseCells::Hit>* hits = nullptr;
        bool totalsRead = false;
        qint64 rows = 0;
        qint64 tokens = 0;
        // A query of more than one phrase, or a rowid beyond what the cells hold: not one to keep.
        bool unfit = false;
    };

    // Runs tesra_phrase_rows over the statement's rows; false when the expression turned out unfit.
    bool read(sql::Database& db, const QString& sql, const QString& expression, Collector& into,
              std::initializer_list<qint64> rows = {});
    // Brings the term to the snapshot whose log spans `bounds`, learning it when it is not known; false when it
    // cannot be kept.
    bool bringUp(sql::Database& db, const QString& term, const std::vector<double>& weights,
                 std::pair<qint64, qint64> bounds);
    // Gathers every row of the expression as of log entry `last`; end() when it cannot be kept.
    QHash<QString, Prefix>::iterator learn(sql::Database& db, const QString& expression,
                                           const std::vector<double>& weights, qint64 last);
    // The newest log entry, or none when the log cannot be read.
    [[nodiscard]] static std::optional<std::pair<qint64, qint64>> logBounds(sql::Database& db);
    // Brings the prefix from its `seen` to `last`; false when reading it again is the way (or the only way).
    bool catchUp(sql::Database& db, const QString& expression, Prefix& prefix, qint64 first, qint64 last);
    void keepWithinBudget(const QString& kept);

    RowLengths& m_lengths;
    QHash<QString, Prefix> m_prefixes;
    Collector* m_collecting = nullptr;
    quint64 m_asked = 0;
    qint64 m_walks = 0;
};

} // namespace tesra::store
