// Typing into the picker over a large history, as the picker sends it: every prefix of the four shared queries,
// and the blank query, each one setQuery on the result window over a file database (WAL) read by the worker.
// Per prefix it records when the first page shows (goal: p95 under 16 ms), when the hybrid ranking lands for
// the queries that get one (goal: p95 under 25 ms; lexical legs only here, the vector legs are measured in
// results_bench) and the longest stretch the UI loop was busy (goal: under 8 ms, CPU time of the UI thread). Beside
// them, in the same run on the same file, SQLite's floor for the same page: the bare FTS5 top 50 by bm25 plus the
// count, with the same MATCH expression (none for the blank query and for prefixes that have no expression).
//
// Histories come from the history generator (bench/data/gen_history.py N): set TESRA_BENCH_DATA to the folder holding
// items-N.json; TESRA_BENCH_SIZES picks the sizes (100000 by default), TESRA_BENCH_ITERATIONS how often each
// query is typed (5). With TESRA_BENCH_DB_DIR set, loaded databases are kept there and reused. With
// TESRA_BENCH_PER_PREFIX set, each prefix's median and slowest page go to stderr.
//
// Each size is one start: the store's reader as the application makes it, the window's first fill, then
// TESRA_BENCH_SETTLE_MS (5000 by default, as app_bench lets a start settle before its first keystroke) of an idle
// loop before the first query is typed, so the first keystroke after the start is in the figures.
#include "../support/at_end.h"
#include "../support/latency.h"
#include "../support/qt_app.h"
#include "data/prefs/preferences.h"
#include "data/repo/results/first_keystrokes.h"
#include "data/repo/results/hybrid_ranker.h"
#include "data/repo/results/result_window.h"
#include "data/repo/results/store_readers.h"
#include "data/repo/results/vector_index.h"
#include "data/search/fts_expression.h"
#include "data/search/query_parser.h"
#include "data/search/search_tuning.h"
#include "data/sqlite/statement.h"
#include "data/store/tesra_db.h"
#include "fakes/time/manual_time.h"
#include "util/json/json_value.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>

using tesra::bench::percentile;

namespace {

using namespace tesra;
using namespace tesra::repo;
using Clock = std::chrono::steady_clock;

constexpr qint64 kStart = 1'700'000'000;

// The blank query, then the four typical queries of the shared data: one word, two words, a URL, no match.
const char* const kQueries[] = {"", "server", "network timeout", "docs.python.org/3/library", "qzxjvw"};

double millisSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

struct Typing {
    QTemporaryDir scratch;
    QString path;
    std::optional<store::TesraDb> db;
    search::SearchTuning tuning{scratch.path()};
    prefs::Preferences prefs;
    ManualTime time{(kStart + 70'000'000) * 1000};
    VectorIndex vectors;
    std::unique_ptr<StoreReaders> readers;
    std::unique_ptr<HybridRanker> ranker;
    std::unique_ptr<ResultWindow> window;
    // When the first page of the current keystroke showed, with its match count.
    std::optional<Clock::time_point> shown;
    int shownCount = 0;

    bool load(int count) {
        const QString keepDir = qEnvironmentVariable("TESRA_BENCH_DB_DIR");
        path = (keepDir.isEmpty() ? scratch.path() : keepDir) + QStringLiteral("/typing-%1.db").arg(count);
        const bool reuse = !keepDir.isEmpty() && QFile::exists(path);
        if (!reuse) {
            QFile file(qEnvironmentVariable("TESRA_BENCH_DATA") + QStringLiteral("/items-%1.json").arg(count));
            if (!file.open(QIODevice::ReadOnly)) return false;
            const auto parsed = json::tryParse(file.readAll());
            if (!parsed || !parsed->isArray()) return false;
            const QStringList texts = parsed->stringListOr();
            QList<models::Tesra> items;
            items.reserve(texts.size());
            for (qsizetype i = 0; i < texts.size(); ++i) {
                items.append(models::Tesra{.uid = QStringLiteral("item-%1").arg(i),
                                           .createdAt = kStart + i * 60,
                                           .updatedAt = kStart + i * 60,
                                           .promoted = i % 50 == 0,
                                           .byteSize = texts[i].toUtf8().size(),
                                           .content = texts[i],
                                           .preview = texts[i].left(200)});
            }
            db.emplace(store::TesraDb::open(path));
            db->bulkLoad(items, {});
        } else {
            db.emplace(store::TesraDb::open(path));
        }
        readers = std::make_unique<StoreReaders>([this] { return &*db; });
        auto source = [this] { return readers->current(); };
        ranker = std::make_unique<HybridRanker>(source, vectors, tuning, prefs, time);
        window = std::make_unique<ResultWindow>(source, *ranker, [this] {
            if (shown) return;
            shown = Clock::now();
            shownCount = window->matchCount();
        });
        auto started = window->reload();
        while (!started.isReady())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const int settle = qEnvironmentVariableIsSet("TESRA_BENCH_SETTLE_MS")
                               ? qEnvironmentVariableIntValue("TESRA_BENCH_SETTLE_MS")
                               : 5000;
        const Clock::time_point settling = Clock::now();
        while (millisSince(settling) < settle)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return true;
    }
};

Typing* typing(int count) {
    bench::ensureApplication();
    static std::map<int, std::unique_ptr<Typing>> loaded;
    if (loaded.empty()) bench::atEnd([] { loaded.clear(); });
    if (auto found = loaded.find(count); found != loaded.end()) return found->second.get();
    auto fresh = std::make_unique<Typing>();
    if (!fresh->load(count)) return nullptr;
    return loaded.emplace(count, std::move(fresh)).first->second.get();
}

struct Keystroke {
    double page = 0;
    std::optional<double> ranked;
    double busiest = 0;
};

// One setQuery, driven like the UI loop drives it: the call itself and every turn of the loop count as time
// the loop was busy (CPU time of the UI thread, so a loaded machine's preemption does not count).
Keystroke type(Typing& t, const QString& text) {
    t.shown.reset();
    const Clock::time_point start = Clock::now();
    double cpu = bench::threadCpuMillis();
    auto task = t.window->setQuery(text, models::Scope::all, std::nullopt, std::nullopt, models::SortMode::relevance);
    Keystroke k{.busiest = bench::threadCpuMillis() - cpu};
    while (!task.isReady()) {
        cpu = bench::threadCpuMillis();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        k.busiest = std::max(k.busiest, bench::threadCpuMillis() - cpu);
    }
    const double done = millisSince(start);
    k.page = t.shown ? std::chrono::duration<double, std::milli>(*t.shown - start).count() : done;
    if (ResultWindow::wantsRanking(text.trimmed(), models::SortMode::relevance, t.shownCount)) k.ranked = done;
    return k;
}

// SQLite alone: the top 50 by bm25 and the count for the same MATCH expression.
std::optional<double> floorOf(Typing& t, const QString& text) {
    const auto expression = search::detail::ftsExpr(search::parseQuery(text).residual);
    if (!expression) return std::nullopt;
    sql::Database& raw = t.db->connection();
    const Clock::time_point start = Clock::now();
    sql::Statement top = raw.prepare(QStringLiteral(
        "SELECT uid FROM tesras_fts WHERE tesras_fts MATCH ?1 ORDER BY bm25(tesras_fts, 0.0, 14.0, 10.0, 3.0, 5.0) "
        "LIMIT 50"));
    top.bind(1, *expression);
    while (top.step())
        benchmark::DoNotOptimize(top.text(0));
    sql::Statement count = raw.prepare(QStringLiteral("SELECT COUNT(*) FROM tesras_fts WHERE tesras_fts MATCH ?1"));
    count.bind(1, *expression);
    count.step();
    benchmark::DoNotOptimize(count.int64(0));
    return millisSince(start);
}

QStringList prefixesOf(const QString& query) {
    if (query.isEmpty()) return {QString()};
    QStringList prefixes;
    for (qsizetype n = 1; n <= query.size(); ++n)
        prefixes.append(query.left(n));
    return prefixes;
}

void BM_TypeQuery(benchmark::State& state) {
    Typing* t = typing(int(state.range(0)));
    if (!t) {
        state.SkipWithError(
            "no items-N.json in TESRA_BENCH_DATA (run bench/data/gen_history.py N in a scratch folder)");
        return;
    }
    const QString query = QString::fromLatin1(kQueries[state.range(1)]);
    std::vector<double> pages;
    std::vector<double> ranked;
    std::vector<double> floors;
    double busiest = 0;
    double slowestPage = 0;
    QString slowestPrefix;
    std::map<QString, std::vector<double>> pagesOf;
    for (auto _ : state) {
        for (const QString& prefix : prefixesOf(query)) {
            const Keystroke k = type(*t, prefix);
            pages.push_back(k.page);
            pagesOf[prefix].push_back(k.page);
            if (k.ranked) ranked.push_back(*k.ranked);
            busiest = std::max(busiest, k.busiest);
            if (k.page > slowestPage) {
                slowestPage = k.page;
                slowestPrefix = prefix;
            }
            if (const auto floor = floorOf(*t, prefix)) floors.push_back(*floor);
        }
    }
    state.SetLabel(QStringLiteral("\"%1\" slowest \"%2\"").arg(query, slowestPrefix).toStdString());
    if (qEnvironmentVariableIsSet("TESRA_BENCH_PER_PREFIX")) {
        for (const QString& prefix : prefixesOf(query)) {
            std::vector<double>& times = pagesOf[prefix];
            qInfo().noquote() << QStringLiteral("%1 \"%2\" median %3 max %4 ms")
                                     .arg(state.range(0))
                                     .arg(prefix)
                                     .arg(percentile(times, 0.5), 0, 'f', 2)
                                     .arg(*std::max_element(times.begin(), times.end()), 0, 'f', 2);
        }
    }
    state.counters["page_p95_ms"] = percentile(pages, 0.95);
    state.counters["page_max_ms"] = slowestPage;
    state.counters["ranked_p95_ms"] = percentile(ranked, 0.95);
    state.counters["busy_max_ms"] = busiest;
    state.counters["floor_p95_ms"] = percentile(floors, 0.95);
    state.counters["floor_max_ms"] = floors.empty() ? 0 : *std::max_element(floors.begin(), floors.end());
}

// The store of `count` items, without the typing window when the store was kept: the window's own reader learns
// the letters in the background, sharing the heap and the processor with whatever is measured meanwhile.
QString storeOf(int count) {
    const QString kept = qEnvironmentVariable("TESRA_BENCH_DB_DIR") + QStringLiteral("/typing-%1.db").arg(count);
    if (!qEnvironmentVariableIsEmpty("TESRA_BENCH_DB_DIR") && QFile::exists(kept)) return kept;
    const Typing* t = typing(count);
    return t ? t->path : QString();
}

// What the reader's idle work after a start costs: every one-letter query learnt on a fresh reader connection,
// the time it took, the heap the connection then holds beyond its page cache (the prefixes' rows and cells, the
// token counts) and its page cache afterwards.
void BM_LearnFirstKeystrokes(benchmark::State& state) {
    const QString path = storeOf(int(state.range(0)));
    if (path.isEmpty()) {
        state.SkipWithError(
            "no items-N.json in TESRA_BENCH_DATA (run bench/data/gen_history.py N in a scratch folder)");
        return;
    }
    const auto heap = [] {
        const auto info = mallinfo2();
        return double(info.uordblks + info.hblkhd) / 1048576.0;
    };
    double held = 0;
    int cache = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = heap();
        state.ResumeTiming();
        store::TesraDb reader = store::TesraDb::openReader(path);
        FirstKeystrokes learning;
        learning.restart();
        while (learning.step(reader)) {
        }
        state.PauseTiming();
        int highest = 0;
        sqlite3_db_status(reader.connection().handle(), SQLITE_DBSTATUS_CACHE_USED, &cache, &highest, 0);
        held = heap() - before - double(cache) / 1048576.0;
        state.ResumeTiming();
    }
    state.counters["held_mb"] = held;
    state.counters["cache_mb"] = double(cache) / 1048576.0;
}

BENCHMARK(BM_LearnFirstKeystrokes)->Apply([](benchmark::internal::Benchmark* bench) {
    for (const QString& size : qEnvironmentVariable("TESRA_BENCH_SIZES", QStringLiteral("100000")).split(u','))
        bench->Arg(size.toInt());
    bench->Unit(benchmark::kMillisecond)->Iterations(1);
});

void sizesAndQueries(benchmark::internal::Benchmark* bench) {
    const QStringList sizes = qEnvironmentVariable("TESRA_BENCH_SIZES", QStringLiteral("100000")).split(u',');
    for (const QString& size : sizes) {
        for (int query = 0; query < int(std::size(kQueries)); ++query)
            bench->Args({size.toInt(), query});
    }
    const int iterations = qEnvironmentVariableIntValue("TESRA_BENCH_ITERATIONS");
    bench->Unit(benchmark::kMillisecond)->Iterations(iterations > 0 ? iterations : 5);
}

BENCHMARK(BM_TypeQuery)->Apply(sizesAndQueries);

} // namespace
