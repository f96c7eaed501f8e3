// One keystroke's search (a page of 50 plus the count, relevance order) stays under 10 ms at p95 over 100,000
// items and under 60 ms over 1,000,000; the lexical hybrid ranking (all legs fused) under 15 ms over 100,000.
// Each size also measures the bare FTS5 floor in the same run: one bm25-ordered top 50 plus a count over the
// full-text table alone, with the same MATCH expression. Our search should stay within 3x of it.
//
// Histories come from the history generator (bench/data/gen_history.py N, run in a scratch folder): set
// TESRA_BENCH_DATA to the folder holding items-N.json. Sizes whose file is missing are skipped; TESRA_BENCH_SIZES
// (comma-separated) picks the sizes, 10000 and 100000 by default; TESRA_BENCH_ITERATIONS the timed runs of each (100).
// With TESRA_BENCH_DB_DIR set, loaded databases are kept there and reused by later runs.
#include "../support/latency.h"
#include "data/search/candidate_legs.h"
#include "data/search/fts_expression.h"
#include "data/search/lexical_hybrid.h"
#include "data/search/query_page.h"
#include "data/sqlite/statement.h"
#include "data/store/tesra_db.h"
#include "util/json/json_value.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

using tesra::bench::percentile;
using tesra::bench::timed;

namespace {

using tesra::models::Scope;
using tesra::models::Tesra;
using tesra::store::TesraDb;

constexpr qint64 kStart = 1'700'000'000;
constexpr qint64 kNow = kStart + 70'000'000;

// The four typical queries of the shared data: one word, two words, a URL substring, no match.
const char* const kQueries[] = {"server", "network timeout", "docs.python.org/3/library", "qzxjvw"};

std::optional<QStringList> historyTexts(int count) {
    QFile file(qEnvironmentVariable("TESRA_BENCH_DATA") + QStringLiteral("/items-%1.json").arg(count));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto parsed = tesra::json::tryParse(file.readAll());
    if (!parsed || !parsed->isArray()) return std::nullopt;
    return parsed->stringListOr();
}

// A file database (WAL, as in the app) holding the history, oldest first, one item a minute, every 50th kept.
TesraDb* history(int count) {
    static QTemporaryDir scratch;
    static std::map<int, std::unique_ptr<TesraDb>> loaded;
    if (auto found = loaded.find(count); found != loaded.end()) return found->second.get();
    const QString keepDir = qEnvironmentVariable("TESRA_BENCH_DB_DIR");
    const QString path = (keepDir.isEmpty() ? scratch.path() : keepDir) + QStringLiteral("/search-%1.db").arg(count);
    const bool reuse = !keepDir.isEmpty() && QFile::exists(path);
    std::optional<QStringList> texts;
    if (!reuse && !(texts = historyTexts(count))) return nullptr;
    auto db = std::make_unique<TesraDb>(TesraDb::open(path));
    if (!reuse) {
        QList<Tesra> items;
        items.reserve(texts->size());
        for (qsizetype i = 0; i < texts->size(); ++i) {
            Tesra item;
            item.uid = QStringLiteral("item-%1").arg(i);
            item.createdAt = item.updatedAt = kStart + i * 60;
            item.content = (*texts)[i];
            item.preview = (*texts)[i].left(200);
            item.byteSize = (*texts)[i].toUtf8().size();
            item.promoted = i % 50 == 0;
            items << item;
        }
        db->bulkLoad(items, {});
        db->connection().exec(QStringLiteral("PRAGMA optimize"));
    }
    return loaded.emplace(count, std::move(db)).first->second.get();
}

// The history of the benchmark's size and its query, or none (the benchmark is skipped).
std::optional<std::pair<TesraDb*, QString>> setUp(benchmark::State& state) {
    TesraDb* loaded = history(int(state.range(0)));
    if (!loaded) {
        state.SkipWithError(
            "no items-N.json in TESRA_BENCH_DATA (run bench/data/gen_history.py N in a scratch folder)");
        return std::nullopt;
    }
    state.SetLabel(kQueries[state.range(1)]);
    return std::pair{loaded, QString::fromUtf8(kQueries[state.range(1)])};
}

// One keystroke: the page of 50 by relevance and the match count, as the result window asks for them.
void BM_Keystroke(benchmark::State& state) {
    const auto run = setUp(state);
    if (!run) return;
    const auto& [db, query] = *run;
    int matches = 0;
    timed(state, [&] {
        benchmark::DoNotOptimize(tesra::search::queryPage(*db, query, Scope::all, 50, true));
        matches = tesra::search::countMatching(*db, query, Scope::all);
    });
    state.counters["matches"] = matches;
}

// The floor: the same MATCH expression on the full-text table alone, top 50 by bm25 plus a count.
void BM_BareFts5(benchmark::State& state) {
    const auto run = setUp(state);
    if (!run) return;
    const QString expression = tesra::search::detail::ftsExpr(run->second).value();
    tesra::sql::Database& db = run->first->connection();
    timed(state, [&] {
        tesra::sql::Statement top = db.prepare(
            QStringLiteral("SELECT uid FROM tesras_fts WHERE tesras_fts MATCH ?1 ORDER BY bm25(tesras_fts) LIMIT 50"));
        top.bind(1, expression);
        while (top.step())
            benchmark::DoNotOptimize(top.text(0));
        tesra::sql::Statement count =
            db.prepare(QStringLiteral("SELECT COUNT(*) FROM tesras_fts WHERE tesras_fts MATCH ?1"));
        count.bind(1, expression);
        count.step();
        benchmark::DoNotOptimize(count.int64(0));
    });
}

// The lexical hybrid ranking: full-text, trigram, tag intent and recency legs, personal factors, fusion.
void BM_LexicalHybrid(benchmark::State& state) {
    const auto run = setUp(state);
    if (!run) return;
    const auto& [db, query] = *run;
    timed(state, [&] { benchmark::DoNotOptimize(tesra::search::lexicalHybridUids(*db, query, Scope::all, kNow)); });
}

// The two heaviest legs alone, to see where the hybrid ranking spends its time.
void BM_FtsLeg(benchmark::State& state) {
    const auto run = setUp(state);
    if (!run) return;
    const auto& [db, query] = *run;
    timed(state, [&] { benchmark::DoNotOptimize(tesra::search::ftsCandidates(*db, query, Scope::all)); });
}

void BM_TrigramLeg(benchmark::State& state) {
    const auto run = setUp(state);
    if (!run) return;
    const auto& [db, query] = *run;
    timed(state, [&] {
        benchmark::DoNotOptimize(
            tesra::search::trigramCandidates(*db, query, Scope::all, tesra::search::kTrigramLimitBeside));
    });
}

void sizesAndQueries(benchmark::internal::Benchmark* bench) {
    const QStringList sizes = qEnvironmentVariable("TESRA_BENCH_SIZES", QStringLiteral("10000,100000")).split(u',');
    for (const QString& size : sizes) {
        for (int query = 0; query < int(std::size(kQueries)); ++query)
            bench->Args({size.toInt(), query});
    }
    const int iterations = qEnvironmentVariableIntValue("TESRA_BENCH_ITERATIONS");
    bench->Unit(benchmark::kMillisecond)->Iterations(iterations > 0 ? iterations : 100);
}

BENCHMARK(BM_BareFts5)->Apply(sizesAndQueries);
BENCHMARK(BM_Keystroke)->Apply(sizesAndQueries);
BENCHMARK(BM_LexicalHybrid)->Apply(sizesAndQueries);
BENCHMARK(BM_FtsLeg)->Apply(sizesAndQueries);
BENCHMARK(BM_TrigramLeg)->Apply(sizesAndQueries);

} // namespace
