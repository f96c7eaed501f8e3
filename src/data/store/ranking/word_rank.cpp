#include "data/store/ranking/word_rank.h"

#include "data/sqlite/database.h"
#include "data/sqlite/sql_error.h"
#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/narrower_prefix.h"
#include "data/store/ranking/row_lengths.h"
#include "data/store/ranking/term_stems.h"
#include "data/store/ranking/tie_memory.h"
#include "data/store/savepoint.h"

#include <QHash>
#include <QMutex>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tesra::store {
namespace {

// What a connection keeps between its ranked queries.
struct Memory {
    RowLengths lengths;
    PrefixRanking prefixes{lengths};
    // The rows the last finished tesra_bm25_best query scored, taken once.
    std::optional<qint64> rowsSeen;
    TieMemory ties;
};

// The per-query statistics bm25() computes at its first row, computed the same way, and the query's column
// weights as numbers.
struct Statistics {
    bm25::Totals totals;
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
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
    s.totals = bm25::Totals::of(rows, tokens);
    const int phrases = api->xPhraseCount(fts);
    s.idf.assign(size_t(phrases), 0);
    s.freq.assign(size_t(phrases), 0);
    for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
        // Counting stops at half the rows, where the idf stops changing: a prefix of one letter is in most rows.
        Hits hits{.enough = (qint64(s.totals.rows) + 1) / 2};
        rc = api->xQueryPhrase(fts, i, &hits, countRow);
        if (rc == SQLITE_OK) s.idf[size_t(i)] = bm25::idf(s.totals, hits.count);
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
    Memory* counted = nullptr;
    qint64 rows = 0;

    QueryState() = default;
    QueryState(const QueryState&) = delete;
    QueryState& operator=(const QueryState&) = delete;
    ~QueryState() {
        if (counted) counted->rowsSeen = rows;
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
    static_cast<Memory*>(api->xUserData(fts))->lengths.sync(sqlite3_context_db_handle(ctx));
    return state;
}

// The current row's bm25 score (lower is better) and token count; SQLITE_OK or the error that stopped it.
int scoreRow(const Fts5ExtensionApi* api, Fts5Context* fts, Statistics& s, double& score, double& d) {
    for (size_t phrase = 0; phrase < s.freq.size(); ++phrase) {
        if (const int rc = bm25::phraseFreq(api, fts, int(phrase), s.weights, s.freq[phrase]); rc != SQLITE_OK)
            return rc;
    }
    int rc = SQLITE_OK;
    if (const auto known = static_cast<Memory*>(api->xUserData(fts))->lengths.of(api->xRowid(fts))) {
        d = double(*known);
    } else {
        int tokens = 0;
        rc = api->xColumnSize(fts, -1, &tokens);
        d = double(tokens);
    }
    double sum = 0.0;
    for (size_t i = 0; i < s.idf.size(); ++i)
        sum += bm25::share(s.idf[i], s.freq[i], d, s.totals);
    score = -1.0 * sum;
    return rc;
}

// tesra_bm25(tesras_fts, weights...): the row's score.
void rank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int nVal, sqlite3_value** weights) {
    QueryState* state = stateOf(api, fts, ctx, nVal, weights);
    if (!state) return;
    double score = 0;
    double d = 0;
    if (const int rc = scoreRow(api, fts, state->statistics, score, d); rc != SQLITE_OK) {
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
        if (state->rows++ == 0) state->counted = static_cast<Memory*>(api->xUserData(fts));
        state->limit = size_t(std::max(sqlite3_value_int(args[0]), 1));
        double score = 0;
        double d = 0;
        if (const int rc = scoreRow(api, fts, state->statistics, score, d); rc != SQLITE_OK) {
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

// tesra_phrase_rows(tesras_fts): the prefix memory's reads of the index.
void phraseRows(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int, sqlite3_value**) {
    static_cast<Memory*>(api->xUserData(fts))->prefixes.collect(api, fts, ctx);
}

// The memory of each connection that has one; the connection frees its entry when it closes.
QMutex gLock;
QHash<sqlite3*, Memory*> gMemory;

Memory* memoryOf(sql::Database& db) {
    const QMutexLocker locked(&gLock);
    return gMemory.value(db.handle());
}

} // namespace

void WordRank::install(sql::Database& db) {
    sqlite3* handle = db.handle();
    if (memoryOf(db)) return;
    fts5_api* api = fts5Of(handle);
    if (!api) throw sql::SqlError(SQLITE_ERROR, SQLITE_ERROR, QStringLiteral("FTS5 is not available"));
    auto memory = std::make_unique<Memory>();
    {
        const QMutexLocker locked(&gLock);
        gMemory.insert(handle, memory.get());
    }
    const int rc = api->xCreateFunction(api, "tesra_bm25", memory.get(), &rank, [](void* p) {
        auto* memory = static_cast<Memory*>(p);
        {
            const QMutexLocker locked(&gLock);
            for (auto it = gMemory.begin(); it != gMemory.end();) {
                it = it.value() == memory ? gMemory.erase(it) : std::next(it);
            }
        }
        delete memory;
    });
    if (rc != SQLITE_OK) {
        const QMutexLocker locked(&gLock);
        gMemory.remove(handle);
        throw sql::SqlError(rc, rc, QStringLiteral("cannot register tesra_bm25"));
    }
    // The others share the memory, which the function above frees.
    Memory* shared = memory.release();
    for (const auto& [name, function] :
         {std::pair{"tesra_bm25_best", &rankBest}, std::pair{"tesra_phrase_rows", &phraseRows}}) {
        if (const int added = api->xCreateFunction(api, name, shared, function, nullptr); added != SQLITE_OK)
            throw sql::SqlError(added, added, QStringLiteral("cannot register %1").arg(QLatin1String(name)));
    }
}

void WordRank::warm(sql::Database& db) {
    Memory* memory = memoryOf(db);
    if (!memory) return;
    memory->lengths.sync(db.handle());
    NarrowerPrefix::addVocabulary(db);
}

std::optional<qint64> WordRank::takeRowsSeen(sql::Database& db) {
    Memory* memory = memoryOf(db);
    return memory ? std::exchange(memory->rowsSeen, std::nullopt) : std::nullopt;
}

bool WordRank::knowsPrefix(sql::Database& db, const QString& term, const std::vector<double>& weights) {
    Memory* memory = memoryOf(db);
    return memory && memory->prefixes.knows(term, weights);
}

qint64 WordRank::prefixNarrowings(sql::Database& db) {
    Memory* memory = memoryOf(db);
    return memory ? memory->prefixes.narrowings() : 0;
}

void WordRank::giveWayWhen(sql::Database& db, std::function<bool()> waiting) {
    if (Memory* memory = memoryOf(db)) memory->prefixes.giveWayWhen(std::move(waiting));
}

void WordRank::releaseScratch(sql::Database& db) {
    if (Memory* memory = memoryOf(db)) memory->prefixes.releaseScratch();
}

size_t WordRank::scratchBytes(sql::Database& db) {
    Memory* memory = memoryOf(db);
    return memory ? memory->prefixes.scratchBytes() : 0;
}

qsizetype WordRank::knownPrefixes(sql::Database& db) {
    Memory* memory = memoryOf(db);
    return memory ? memory->prefixes.knownTerms() : 0;
}

qint64 WordRank::prefixWalks(sql::Database& db) {
    Memory* memory = memoryOf(db);
    return memory ? memory->prefixes.walks() : 0;
}

std::optional<RankedRows> WordRank::rankPrefix(sql::Database& db, const QString& expression,
                                               const std::vector<double>& weights, int limit) {
    Memory* memory = memoryOf(db);
    return memory ? memory->prefixes.best(db, expression, weights, limit, false) : std::nullopt;
}

bool WordRank::learnWanted(sql::Database& db) {
    Memory* memory = memoryOf(db);
    if (!memory) return false;
    PrefixRanking& prefixes = memory->prefixes;
    if (!prefixes.anyWanted() && !prefixes.anyGuess() && !prefixes.anyWalkAhead()) return false;
    Savepoint snapshot(db);
    if (prefixes.anyWanted())
        prefixes.learnWanted(db);
    else if (prefixes.anyGuess())
        prefixes.learnGuess(db);
    else
        prefixes.walkAhead(db);
    snapshot.release();
    return true;
}

std::optional<RankedRows> WordRank::bestOfPrefix(sql::Database& db, const QString& expression,
                                                 const std::vector<double>& weights, int limit) {
    Memory* memory = memoryOf(db);
    return memory ? memory->prefixes.best(db, expression, weights, limit) : std::nullopt;
}

qint64 WordRank::prefixExtensions(sql::Database& db) {
    Memory* memory = memoryOf(db);
    return memory ? memory->prefixes.extensions() : 0;
}

TieMemory* WordRank::tiesOf(sql::Database& db) {
    Memory* memory = memoryOf(db);
    return memory ? &memory->ties : nullptr;
}

} // namespace tesra::store
