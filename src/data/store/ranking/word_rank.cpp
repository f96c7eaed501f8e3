#include "data/store/ranking/word_rank.h"

#include "data/sqlite/database.h"
#include "data/sqlite/sql_error.h"

#include <QHash>
#include <QMutex>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
        for (int n = 0; at < bytes && n < 5; ++n) {
            const unsigned char byte = p[at++];
            value = (value << 7) | (byte & 0x7f);
            if (!(byte & 0x80)) break;
        }
        total += value;
    }
    return qint32(total);
}

// The token count of every row of the word index, by rowid, as of the last log entry applied.
class Lengths {
public:
    // Brings the counts up to the snapshot of the running statement; false when they cannot be trusted.
    bool sync(sqlite3* db) {
        Query bounds(db, "SELECT min(seq), max(seq) FROM index_changes");
        if (!bounds.ok() || bounds.step() != SQLITE_ROW) return m_usable = false;
        const bool anyLogged = sqlite3_column_type(*bounds, 1) != SQLITE_NULL;
        const qint64 first = sqlite3_column_int64(*bounds, 0);
        const qint64 last = anyLogged ? sqlite3_column_int64(*bounds, 1) : 0;
        // Loaded before, and the log still holds every entry since: only the rows named since change.
        const bool incremental = m_usable && last >= m_seen && (!anyLogged || first <= m_seen + 1);
        if (incremental && last == m_seen) return true;
        if (incremental && applySince(db, m_seen)) {
            m_seen = last;
            return true;
        }
        m_usable = loadAll(db);
        m_seen = last;
        return m_usable;
    }

    // The rows the last finished tesra_bm25_best query scored, taken once.
    void setRowsSeen(qint64 rows) { m_rowsSeen = rows; }
    std::optional<qint64> takeRowsSeen() { return std::exchange(m_rowsSeen, std::nullopt); }

    // The row's count, or none when the memory does not know it.
    [[nodiscard]] std::optional<qint32> of(qint64 rowId) const {
        if (!m_usable || rowId < 0 || rowId >= qint64(m_tokens.size()) || m_tokens[size_t(rowId)] < 0)
            return std::nullopt;
        return m_tokens[size_t(rowId)];
    }

private:
    bool loadAll(sqlite3* db) {
        m_tokens.clear();
        Query rows(db, "SELECT id, sz FROM tesras_fts_docsize");
        if (!rows.ok()) return false;
        while (rows.step() == SQLITE_ROW)
            set(sqlite3_column_int64(*rows, 0),
                tokensOf(sqlite3_column_blob(*rows, 1), sqlite3_column_bytes(*rows, 1)));
        return rows.ok();
    }

    // Reads again the rows the log names after `seen`; false when it asks for everything (a rebuilt index).
    bool applySince(sqlite3* db, qint64 seen) {
        Query changed(db, "SELECT row FROM index_changes WHERE seq > ?1 ORDER BY seq");
        Query size(db, "SELECT sz FROM tesras_fts_docsize WHERE id = ?1");
        if (!changed.ok() || !size.ok()) return false;
        sqlite3_bind_int64(*changed, 1, seen);
        while (changed.step() == SQLITE_ROW) {
            if (sqlite3_column_type(*changed, 0) == SQLITE_NULL) return false;
            const qint64 rowId = sqlite3_column_int64(*changed, 0);
            sqlite3_reset(*size);
            sqlite3_bind_int64(*size, 1, rowId);
            const int rc = size.step();
            set(rowId, rc == SQLITE_ROW ? tokensOf(sqlite3_column_blob(*size, 0), sqlite3_column_bytes(*size, 0)) : -1);
        }
        return changed.ok() && size.ok();
    }

    void set(qint64 rowId, qint32 tokens) {
        if (rowId < 0) return;
        if (rowId >= qint64(m_tokens.size())) m_tokens.resize(size_t(rowId) + 1 + m_tokens.size() / 8, -1);
        m_tokens[size_t(rowId)] = tokens;
    }

    std::vector<qint32> m_tokens;
    qint64 m_seen = 0;
    bool m_usable = false;
    std::optional<qint64> m_rowsSeen;
};

// The per-query statistics bm25() computes at its first row, computed the same way, and the query's column
// weights as numbers.
struct Statistics {
    double avgdl = 1;
    std::vector<double> idf;
    std::vector<double> freq;
    std::vector<double> weights;
};

// Counts the rows of a phrase, up to a bound.
struct Hits {
    qint64 count = 0;
    qint64 enough = 0;
};

int countRow(const Fts5ExtensionApi*, Fts5Context*, void* hits) {
    auto* h = static_cast<Hits*>(hits);
    // SQLITE_DONE ends the walk without an error.
    return ++h->count >= h->enough ? SQLITE_DONE : SQLITE_OK;
}

int statisticsOf(const Fts5ExtensionApi* api, Fts5Context* fts, Statistics& s) {
    sqlite3_int64 rows = 0;
    sqlite3_int64 tokens = 0;
    int rc = api->xRowCount(fts, &rows);
    if (rows <= 0) rows = 1;
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
    if (tokens <= 0) tokens = 1;
    s.avgdl = double(tokens) / double(rows);
    const int phrases = api->xPhraseCount(fts);
    s.idf.assign(size_t(phrases), 0);
    s.freq.assign(size_t(phrases), 0);
    for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
        // From half the rows on, the idf is below zero and bm25() puts 1e-6 in its place, so counting further
        // changes nothing; a prefix of one letter is in most rows.
        Hits hits{.enough = (rows + 1) / 2};
        rc = api->xQueryPhrase(fts, i, &hits, countRow);
        if (rc == SQLITE_OK) {
            double idf = std::log((double(rows) - double(hits.count) + 0.5) / (double(hits.count) + 0.5));
            if (idf <= 0.0) idf = 1e-6;
            s.idf[size_t(i)] = idf;
        }
    }
    return rc;
}

// What one ranked query keeps between its rows: the statistics, and for tesra_bm25_best the best scores so far.
struct QueryState {
    Statistics statistics;
    // The `limit` lowest scores seen so far, the highest of them on top; a row scoring no higher is kept.
    std::vector<double> best;
    size_t limit = 0;
    // The row answered last and its answer: SQLite may ask for one row's value more than once.
    std::optional<qint64> lastRow;
    std::optional<double> lastAnswer;
    // Rows scored, handed to the connection's memory when the query ends (only tesra_bm25_best counts).
    Lengths* counted = nullptr;
    qint64 rows = 0;

    QueryState() = default;
    QueryState(const QueryState&) = delete;
    QueryState& operator=(const QueryState&) = delete;
    ~QueryState() {
        if (counted) counted->setRowsSeen(rows);
    }

    // Whether `score` is among the `limit` lowest so far (ties with the limit-th included), remembering it.
    bool keep(double score) {
        if (best.size() == limit && score > best.front()) return false;
        best.push_back(score);
        std::push_heap(best.begin(), best.end());
        if (best.size() > limit) {
            std::pop_heap(best.begin(), best.end());
            best.pop_back();
        }
        return true;
    }
};

// The query's state, made at its first row; none after an error, which is set on `ctx`.
QueryState* stateOf(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int nWeights,
                    sqlite3_value** weights) {
    if (auto* known = static_cast<QueryState*>(api->xGetAuxdata(fts, 0))) return known;
    auto fresh = std::make_unique<QueryState>();
    if (const int rc = statisticsOf(api, fts, fresh->statistics); rc != SQLITE_OK) {
        sqlite3_result_error_code(ctx, rc);
        return nullptr;
    }
    for (int column = 0; column < nWeights; ++column)
        fresh->statistics.weights.push_back(sqlite3_value_double(weights[column]));
    // FTS5 owns the state from here, and frees it itself when it cannot keep it.
    QueryState* state = fresh.release();
    if (const int rc = api->xSetAuxdata(fts, state, [](void* p) { delete static_cast<QueryState*>(p); });
        rc != SQLITE_OK) {
        sqlite3_result_error_code(ctx, rc);
        return nullptr;
    }
    static_cast<Lengths*>(api->xUserData(fts))->sync(sqlite3_context_db_handle(ctx));
    return state;
}

// The current row's bm25 score (lower is better); SQLITE_OK or the error that stopped it.
int scoreRow(const Fts5ExtensionApi* api, Fts5Context* fts, Statistics& s, double& score) {
    constexpr double k1 = 1.2;
    constexpr double b = 0.75;
    // Each phrase's instances in position order, the order bm25() adds them in through xInst, without the
    // merged instance list xInst builds first.
    const int weighted = int(s.weights.size());
    for (size_t phrase = 0; phrase < s.freq.size(); ++phrase) {
        double freq = 0;
        Fts5PhraseIter it;
        int column = 0;
        int offset = 0;
        if (const int rc = api->xPhraseFirst(fts, int(phrase), &it, &column, &offset); rc != SQLITE_OK) return rc;
        for (; column >= 0; api->xPhraseNext(fts, &it, &column, &offset))
            freq += column < weighted ? s.weights[size_t(column)] : 1.0;
        s.freq[phrase] = freq;
    }
    int rc = SQLITE_OK;
    double d = 0;
    if (const auto known = static_cast<Lengths*>(api->xUserData(fts))->of(api->xRowid(fts))) {
        d = double(*known);
    } else {
        int tokens = 0;
        rc = api->xColumnSize(fts, -1, &tokens);
        d = double(tokens);
    }
    double sum = 0.0;
    for (size_t i = 0; i < s.idf.size(); ++i)
        sum += s.idf[i] * ((s.freq[i] * (k1 + 1.0)) / (s.freq[i] + k1 * (1 - b + b * d / s.avgdl)));
    score = -1.0 * sum;
    return rc;
}

// tesra_bm25(tesras_fts, weights...): the row's score.
void rank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int nVal, sqlite3_value** weights) {
    QueryState* state = stateOf(api, fts, ctx, nVal, weights);
    if (!state) return;
    double score = 0;
    if (const int rc = scoreRow(api, fts, state->statistics, score); rc != SQLITE_OK) {
        sqlite3_result_error_code(ctx, rc);
        return;
    }
    sqlite3_result_double(ctx, score);
}

// tesra_bm25_best(tesras_fts, limit, weights...): the row's score while it is among the `limit` best of the rows
// seen so far (ties included), else NULL. Every row of the final `limit` best, and every row tied with the last
// of them, gets its score, whatever order the rows come in; most other rows get NULL and can be left out before
// they are sorted or joined.
void rankBest(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int nVal, sqlite3_value** args) {
    if (nVal < 1) {
        sqlite3_result_error(ctx, "tesra_bm25_best needs a limit", -1);
        return;
    }
    QueryState* state = stateOf(api, fts, ctx, nVal - 1, args + 1);
    if (!state) return;
    const qint64 row = api->xRowid(fts);
    if (state->lastRow != row) {
        if (state->rows++ == 0) state->counted = static_cast<Lengths*>(api->xUserData(fts));
        state->limit = size_t(std::max(sqlite3_value_int(args[0]), 1));
        double score = 0;
        if (const int rc = scoreRow(api, fts, state->statistics, score); rc != SQLITE_OK) {
            sqlite3_result_error_code(ctx, rc);
            return;
        }
        state->lastRow = row;
        state->lastAnswer = state->keep(score) ? std::optional(score) : std::nullopt;
    }
    if (state->lastAnswer)
        sqlite3_result_double(ctx, *state->lastAnswer);
    else
        sqlite3_result_null(ctx);
}

fts5_api* fts5Of(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return api;
}

// The memory of each connection that has one, for warm(); the connection frees its entry when it closes.
QMutex gLock;
QHash<sqlite3*, Lengths*> gLengths;

} // namespace

void WordRank::install(sql::Database& db) {
    sqlite3* handle = db.handle();
    {
        const QMutexLocker locked(&gLock);
        if (gLengths.contains(handle)) return;
    }
    fts5_api* api = fts5Of(handle);
    if (!api) throw sql::SqlError(SQLITE_ERROR, SQLITE_ERROR, QStringLiteral("FTS5 is not available"));
    auto lengths = std::make_unique<Lengths>();
    {
        const QMutexLocker locked(&gLock);
        gLengths.insert(handle, lengths.get());
    }
    const int rc = api->xCreateFunction(api, "tesra_bm25", lengths.get(), &rank, [](void* p) {
        auto* lengths = static_cast<Lengths*>(p);
        {
            const QMutexLocker locked(&gLock);
            for (auto it = gLengths.begin(); it != gLengths.end();) {
                it = it.value() == lengths ? gLengths.erase(it) : std::next(it);
            }
        }
        delete lengths;
    });
    if (rc != SQLITE_OK) {
        const QMutexLocker locked(&gLock);
        gLengths.remove(handle);
        throw sql::SqlError(rc, rc, QStringLiteral("cannot register tesra_bm25"));
    }
    // Shares the memory, which the function above frees.
    if (const int best = api->xCreateFunction(api, "tesra_bm25_best", lengths.get(), &rankBest, nullptr);
        best != SQLITE_OK) {
        lengths.release();
        throw sql::SqlError(best, best, QStringLiteral("cannot register tesra_bm25_best"));
    }
    lengths.release();
}

void WordRank::warm(sql::Database& db) {
    Lengths* lengths = nullptr;
    {
        const QMutexLocker locked(&gLock);
        lengths = gLengths.value(db.handle());
    }
    if (lengths) lengths->sync(db.handle());
}

std::optional<qint64> WordRank::takeRowsSeen(sql::Database& db) {
    const QMutexLocker locked(&gLock);
    Lengths* lengths = gLengths.value(db.handle());
    return lengths ? lengths->takeRowsSeen() : std::nullopt;
}

} // namespace tesra::store
