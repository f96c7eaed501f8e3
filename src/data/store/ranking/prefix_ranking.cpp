#include "data/store/ranking/prefix_ranking.h"

#include "data/sqlite/database.h"
#include "data/sqlite/sql_error.h"
#include "data/sqlite/statement.h"
#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/row_lengths.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

namespace tesra::store {
namespace {

constexpr qsizetype kMaxLetters = 2;

// Below this many rows rewritten since a prefix was last asked for, each is looked up again on its own;
// beyond it (or beyond a 64th of the prefix's rows) the prefix is read again whole, which costs less.
constexpr size_t kFewChanges = 256;

bool isAsciiLetterOrDigit(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

bool PrefixRanking::serves(QStringView expression) {
    // "x"* or "xy"*: the quotes, the letters, the closing quote and the star.
    const qsizetype letters = expression.size() - 3;
    if (letters < 1 || letters > kMaxLetters || !expression.startsWith(u'"') || !expression.endsWith(u"\"*"))
        return false;
    const QStringView inner = expression.mid(1, letters);
    return std::all_of(inner.begin(), inner.end(), isAsciiLetterOrDigit);
}

std::optional<std::pair<qint64, qint64>> PrefixRanking::logBounds(sql::Database& db) {
    try {
        sql::Statement bounds = db.prepare(QStringLiteral("SELECT min(seq), max(seq) FROM index_changes"));
        bounds.step();
        return std::pair{bounds.optInt64(0).value_or(0), bounds.optInt64(1).value_or(0)};
    } catch (const sql::SqlError& e) {
        // Without the log nothing could be kept current: queries rank every match instead.
        if (e.isInterrupt()) throw;
        return std::nullopt;
    }
}

std::optional<RankedRows> PrefixRanking::best(sql::Database& db, const QString& expression,
                                              const std::vector<double>& weights, int limit) {
    auto known = m_prefixes.find(expression);
    if (known == m_prefixes.end()) return std::nullopt;
    const auto bounds = logBounds(db);
    if (!bounds) return std::nullopt;
    // Token counts for the rows read again below, as of this snapshot.
    m_lengths.sync(db.handle());
    try {
        if (known->weights != weights || !catchUp(db, expression, *known, bounds->first, bounds->second)) {
            m_prefixes.erase(known);
            return std::nullopt;
        }
    } catch (...) {
        // Stopped halfway (an interrupt): the cells may miss rows, so they are learnt again.
        m_prefixes.remove(expression);
        throw;
    }
    known->asked = ++m_asked;
    const Prefix& prefix = *known;
    RankedRows ranked{.rows = {}, .matches = prefix.cells.rowCount()};
    if (ranked.matches == 0) return ranked;
    const double idf = bm25::idf(prefix.totals, ranked.matches);
    // As tesra_bm25 sums one phrase: the same operations on the same values.
    ranked.rows = prefix.cells.best(limit, [&](double f, qint32 d) {
        double sum = 0.0;
        sum += bm25::share(idf, f, double(d), prefix.totals);
        return -1.0 * sum;
    });
    return ranked;
}

void PrefixRanking::Recording::add(qint64 row, const std::vector<double>& freq, const std::vector<double>& queryWeights,
                                   const bm25::Totals& queryTotals, double d) {
    if (!checked) {
        checked = true;
        unfit = freq.size() != 1 || queryWeights != weights;
        totals = queryTotals;
    }
    if (unfit) return;
    if (row < 0 || row > std::numeric_limits<quint32>::max()) {
        unfit = true;
        return;
    }
    hits.push_back({.row = quint32(row), .f = freq.front(), .d = qint32(d)});
}

bool PrefixRanking::startRecording(sql::Database& db, const QString& expression, const std::vector<double>& weights) {
    m_recording.reset();
    if (!serves(expression) || m_prefixes.contains(expression)) return false;
    const auto bounds = logBounds(db);
    if (!bounds) return false;
    m_recording = Recording{.expression = expression, .weights = weights, .seen = bounds->second};
    return true;
}

void PrefixRanking::finishRecording(std::optional<qint64> rowsSeen) {
    std::optional<Recording> done = std::exchange(m_recording, std::nullopt);
    // A walk stopped early, or one that saw rows it could not keep, leaves the prefix unknown.
    if (!done || !rowsSeen || done->unfit || qint64(done->hits.size()) != *rowsSeen) return;
    Prefix prefix{.weights = std::move(done->weights), .seen = done->seen, .totals = done->totals};
    for (const PhraseCells::Hit& hit : done->hits)
        prefix.highestRow = std::max(prefix.highestRow, hit.row);
    prefix.cells = PhraseCells::of(std::move(done->hits));
    prefix.asked = ++m_asked;
    m_prefixes.insert(done->expression, std::move(prefix));
    keepWithinBudget(done->expression);
}

bool PrefixRanking::read(sql::Database& db, const QString& sql, const QString& expression, Collector& into,
                         std::optional<qint64> row) {
    sql::Statement statement = db.prepare(sql);
    statement.bind(1, expression);
    if (row) statement.bind(2, *row);
    // Only for the length of this read, however it ends.
    m_collecting = &into;
    struct Collecting {
        Collector*& slot;
        ~Collecting() { slot = nullptr; }
    } const collecting{m_collecting};
    while (statement.step()) {
    }
    return !into.unfit;
}

bool PrefixRanking::catchUp(sql::Database& db, const QString& expression, Prefix& prefix, qint64 first, qint64 last) {
    if (last == prefix.seen) return true;
    // The log was cleared or no longer reaches back to what the prefix holds.
    if (last < prefix.seen || first > prefix.seen + 1) return false;
    std::vector<quint32> changed;
    {
        sql::Statement log = db.prepare(QStringLiteral("SELECT DISTINCT row FROM index_changes WHERE seq > ?1"));
        log.bind(1, prefix.seen);
        while (log.step()) {
            // No row: the whole index was written again.
            const std::optional<qint64> row = log.optInt64(0);
            if (!row || *row < 0 || *row > std::numeric_limits<quint32>::max()) return false;
            changed.push_back(quint32(*row));
        }
    }
    if (changed.size() > std::max<size_t>(kFewChanges, size_t(prefix.cells.rowCount() / 64))) return false;
    // Rows above any the prefix held are new: there is nothing of them to take out.
    std::vector<quint32> old;
    for (const quint32 row : changed) {
        if (row <= prefix.highestRow) old.push_back(row);
    }
    prefix.cells.remove(old);
    std::vector<PhraseCells::Hit> hits;
    Collector collector{.weights = &prefix.weights, .hits = &hits};
    const QString oneRow =
        QStringLiteral("SELECT tesra_phrase_rows(tesras_fts) FROM tesras_fts WHERE tesras_fts MATCH ?1 AND rowid = ?2");
    for (const quint32 row : changed) {
        if (!read(db, oneRow, expression, collector, qint64(row))) return false;
    }
    for (const PhraseCells::Hit& hit : hits) {
        prefix.cells.add(hit);
        prefix.highestRow = std::max(prefix.highestRow, hit.row);
    }
    // The index's totals moved with the rows; any row of the prefix shows them.
    Collector totals;
    read(db, QStringLiteral("SELECT tesra_phrase_rows(tesras_fts) FROM tesras_fts WHERE tesras_fts MATCH ?1 LIMIT 1"),
         expression, totals);
    prefix.totals = bm25::Totals::of(totals.rows, totals.tokens);
    prefix.seen = last;
    return true;
}

void PrefixRanking::collect(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx) {
    sqlite3_result_null(ctx);
    Collector* into = m_collecting;
    if (!into) {
        sqlite3_result_error(ctx, "tesra_phrase_rows runs only inside the prefix memory's own reads", -1);
        return;
    }
    if (!into->totalsRead) {
        sqlite3_int64 rows = 0;
        sqlite3_int64 tokens = 0;
        int rc = api->xRowCount(fts, &rows);
        if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
        if (rc != SQLITE_OK) {
            sqlite3_result_error_code(ctx, rc);
            return;
        }
        into->rows = rows;
        into->tokens = tokens;
        into->totalsRead = true;
        if (api->xPhraseCount(fts) != 1) into->unfit = true;
    }
    if (!into->hits || into->unfit) return;
    const sqlite3_int64 row = api->xRowid(fts);
    if (row < 0 || row > std::numeric_limits<quint32>::max()) {
        into->unfit = true;
        return;
    }
    PhraseCells::Hit hit{.row = quint32(row)};
    if (const int rc = bm25::phraseFreq(api, fts, 0, *into->weights, hit.f); rc != SQLITE_OK) {
        sqlite3_result_error_code(ctx, rc);
        return;
    }
    if (const auto known = m_lengths.of(row)) {
        hit.d = *known;
    } else {
        int tokens = 0;
        if (const int rc = api->xColumnSize(fts, -1, &tokens); rc != SQLITE_OK) {
            sqlite3_result_error_code(ctx, rc);
            return;
        }
        hit.d = tokens;
    }
    into->hits->push_back(hit);
}

void PrefixRanking::keepWithinBudget(const QString& kept) {
    qint64 total = 0;
    for (const Prefix& prefix : std::as_const(m_prefixes))
        total += prefix.cells.rowCount();
    while (total > kRowBudget) {
        auto oldest = m_prefixes.end();
        for (auto it = m_prefixes.begin(); it != m_prefixes.end(); ++it) {
            if (it.key() != kept && (oldest == m_prefixes.end() || it->asked < oldest->asked)) oldest = it;
        }
        if (oldest == m_prefixes.end()) return;
        total -= oldest->cells.rowCount();
        m_prefixes.erase(oldest);
    }
}

} // namespace tesra::store
