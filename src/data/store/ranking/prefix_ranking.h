#pragma once

#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/phrase_cells.h"

#include <QHash>
#include <QString>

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

// A connection's memory of the rows each short prefix matches ("s"*, "se"*: the first keystrokes, which match
// most items), kept as PhraseCells so that a relevance page walks only the rows that can make it. A prefix's
// rows are recorded while its first query ranks every match (tesra_bm25_best), then kept current from the log
// of rewritten index rows (index_changes); the least recently asked prefixes are dropped beyond a budget of rows.
class PrefixRanking {
public:
    explicit PrefixRanking(RowLengths& lengths) : m_lengths(lengths) {}

    // Whether the full-text expression is one this memory ranks: a single prefix term of one or two ASCII
    // letters or digits, as the search writes it ("s"*).
    [[nodiscard]] static bool serves(QStringView expression);

    // The best rows of the expression by tesra_bm25 with the given column weights (the same scores, the same
    // doubles), or none when the expression is not one it serves or not one it knows yet. The caller holds one
    // read transaction around this call and whatever reads the rows, so both see one snapshot. Throws SqlError
    // (an interrupt included).
    [[nodiscard]] std::optional<RankedRows> best(sql::Database& db, const QString& expression,
                                                 const std::vector<double>& weights, int limit);

    // The rows of a query that scores every match, handed over as it scores them.
    struct Recording {
        QString expression;
        std::vector<double> weights;
        qint64 seen = 0;
        std::vector<PhraseCells::Hit> hits;
        bm25::Totals totals;
        bool checked = false;
        bool unfit = false;

        void add(qint64 row, const std::vector<double>& freq, const std::vector<double>& queryWeights,
                 const bm25::Totals& queryTotals, double d);
    };
    // Starts recording the rows of the next tesra_bm25_best query of a served expression it does not know,
    // inside the caller's read transaction; false when there is nothing to learn.
    bool startRecording(sql::Database& db, const QString& expression, const std::vector<double>& weights);
    [[nodiscard]] Recording* recording() { return m_recording ? &*m_recording : nullptr; }
    // Keeps what was recorded when the query scored every one of its `rowsSeen` rows; none drops it.
    void finishRecording(std::optional<qint64> rowsSeen);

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
              std::optional<qint64> row = std::nullopt);
    // The newest log entry, or none when the log cannot be read.
    [[nodiscard]] static std::optional<std::pair<qint64, qint64>> logBounds(sql::Database& db);
    // Brings the prefix from its `seen` to `last`; false when reading it again is the way (or the only way).
    bool catchUp(sql::Database& db, const QString& expression, Prefix& prefix, qint64 first, qint64 last);
    void keepWithinBudget(const QString& kept);

    RowLengths& m_lengths;
    QHash<QString, Prefix> m_prefixes;
    Collector* m_collecting = nullptr;
    std::optional<Recording> m_recording;
    quint64 m_asked = 0;
};

} // namespace tesra::store
