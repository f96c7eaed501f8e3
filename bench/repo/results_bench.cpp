// The result window over 100,000 items with 100,000 vectors of dimension 256 (hybrid ranking with an in-process
// embedder): setQuery end to end stays under 25 ms at p95 for queries of one to three words. The cosine scan
// over the contiguous vectors is measured alone, so its share of the ranking shows. The vectors held in memory
// stay within 1.2x of their raw float bytes.
//
// The history comes from the history generator (bench/data/gen_history.py 100000, run in a scratch folder): set
// TESRA_BENCH_DATA to the folder holding items-100000.json; without it the benchmarks are skipped. With
// TESRA_BENCH_DB_DIR set, the loaded database is kept there and reused by later runs.
#include "../support/at_end.h"
#include "../support/latency.h"
#include "../support/qt_app.h"
#include "data/ai/tag_vectors.h"
#include "data/prefs/preferences.h"
#include "data/repo/results/hybrid_ranker.h"
#include "data/repo/results/result_window.h"
#include "data/repo/results/vector_index.h"
#include "data/repo/results/worker_store_reader.h"
#include "data/search/search_tuning.h"
#include "data/store/tesra_db.h"
#include "data/store/vectors/vector_store.h"
#include "fakes/fake_embedder.h"
#include "fakes/time/manual_time.h"
#include "util/json/json_value.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <vector>

using tesra::bench::percentile;
using tesra::bench::timed;

namespace {

using namespace tesra;
using namespace tesra::repo;

constexpr int kItems = 100'000;
constexpr int kDim = 256;
constexpr qint64 kStart = 1'700'000'000;
// One, two and three words of the shared history that match at most 150 items, so the hybrid ranking runs.
const char* const kQueries[] = {"kazuostyor", "server pelex", "connection refused kazuostyor"};
// Tags the items carry, every n-th item; the query of the same position fires the tag through its vector.
const std::pair<const char*, int> kTags[] = {{"code", 7}, {"url", 5}, {"email", 11}};
constexpr int kSnippetEvery = 997;
// Every n-th item (offset by the query's position) lies close to that query in meaning.
constexpr int kNearEvery = 97;

// Uids shaped like the app's (36 characters), so the memory figure counts realistic keys.
QString uidOf(int i) { return QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 10, QLatin1Char('0')); }

QList<float> normalized(QList<float> vector) {
    double norm = 0;
    for (float component : vector)
        norm += double(component) * component;
    for (float& component : vector)
        component = float(component / std::sqrt(norm));
    return vector;
}

QList<float> unitVector(quint64 seed) {
    QList<float> vector(kDim);
    quint64 state = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (float& component : vector) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        component = float(double(state % 20'001) / 10'000.0 - 1.0);
    }
    return normalized(vector);
}

QList<float> queryVector(int query) {
    QList<float> vector;
    for (double component : FakeEmbedder::derived(QString::fromLatin1(kQueries[query]), kDim))
        vector.append(float(component));
    return vector;
}

// A unit vector whose similarity to `near` is about `closeness`.
QList<float> closeTo(const QList<float>& near, double closeness, quint64 seed) {
    QList<float> vector = unitVector(seed);
    const double rest = std::sqrt(1 - closeness * closeness);
    for (qsizetype i = 0; i < vector.size(); ++i)
        vector[i] = float(closeness * near[i] + rest * vector[i]);
    return normalized(vector);
}

QList<float> itemVector(int i) {
    const int query = i % kNearEvery;
    if (query < int(std::size(kQueries))) return closeTo(queryVector(query), 0.6, quint64(i));
    return unitVector(quint64(i));
}

models::Tesra historyItem(int i, const QString& text) {
    models::Tesra item{.uid = uidOf(i),
                       .createdAt = kStart + i * 60,
                       .updatedAt = kStart + i * 60,
                       .promoted = i % 50 == 0,
                       .byteSize = text.toUtf8().size(),
                       .content = text,
                       .preview = text.left(200)};
    for (const auto& [tag, every] : kTags) {
        if (i % every == 0) item.tags.append(QString::fromLatin1(tag));
    }
    if (i % kSnippetEvery == 0) {
        item.tags.append(QStringLiteral("snippet"));
        item.title = text.left(12);
    }
    return item;
}

ai::TagVectors tagVectors() {
    ai::TagVectors table{.dim = kDim};
    for (int i = 0; i < 200; ++i)
        table.table.insert(QStringLiteral("tag%1").arg(i), unitVector(quint64(1'000'000 + i)));
    for (int query = 0; query < int(std::size(kQueries)); ++query)
        table.table.insert(QString::fromLatin1(kTags[query].first), closeTo(queryVector(query), 0.7, quint64(query)));
    return table;
}

// Small blocks plus the large ones malloc maps on their own (the vector blocks are among those).
size_t heapInUse() {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct Fixture {
    QTemporaryDir dir;
    std::optional<store::TesraDb> db;
    search::SearchTuning tuning{dir.path()};
    prefs::Preferences prefs;
    ManualTime time{(kStart + 70'000'000) * 1000};
    VectorIndex vectors;
    ai::TagVectors tags = tagVectors();
    FakeEmbedder embedder{kDim};
    std::unique_ptr<store::StoreReader> reader;
    std::unique_ptr<HybridRanker> ranker;
    std::unique_ptr<ResultWindow> window;
    size_t vectorHeapBytes = 0;

    bool load() {
        const QString keepDir = qEnvironmentVariable("TESRA_BENCH_DB_DIR");
        const QString path =
            (keepDir.isEmpty() ? dir.path() : keepDir) + QStringLiteral("/results-tagged-%1.db").arg(kItems);
        if (keepDir.isEmpty() || !QFile::exists(path)) {
            QFile file(qEnvironmentVariable("TESRA_BENCH_DATA") + QStringLiteral("/items-%1.json").arg(kItems));
            if (!file.open(QIODevice::ReadOnly)) return false;
            const auto parsed = json::tryParse(file.readAll());
            if (!parsed || !parsed->isArray()) return false;
            const QStringList texts = parsed->stringListOr();
            QList<models::Tesra> items;
            for (qsizetype i = 0; i < texts.size(); ++i)
                items.append(historyItem(int(i), texts[i]));
            db.emplace(store::TesraDb::open(path));
            db->bulkLoad(items, {});
        } else {
            db.emplace(store::TesraDb::open(path));
        }

        // As the repository loads them: every row of the store at once. What stays allocated once the rows are
        // gone (uids included) is what the index holds.
        const size_t before = heapInUse();
        {
            QList<store::StoredVector> rows;
            rows.reserve(kItems);
            for (int i = 0; i < kItems; ++i)
                rows.append(store::StoredVector{.chunk = 0, .uid = uidOf(i), .values = itemVector(i)});
            vectors.load(rows);
        }
        vectorHeapBytes = heapInUse() - before;

        reader = std::make_unique<WorkerStoreReader>(path);
        auto store = [this] { return reader.get(); };
        ranker = std::make_unique<HybridRanker>(store, vectors, tuning, prefs, time);
        ranker->setEmbedder(&embedder);
        ranker->setTagVectorSource({.current = [this] { return &tags; }, .refreshInBackground = {}});
        window = std::make_unique<ResultWindow>(store, *ranker, [] {});
        return true;
    }
};

Fixture* fixture() {
    bench::ensureApplication();
    static Fixture* loaded = [] {
        auto* f = new Fixture;
        if (f->load()) {
            // Kept for the whole run; its store goes with the run's end.
            bench::atEnd([f] { f->dir.remove(); });
            return f;
        }
        delete f;
        return static_cast<Fixture*>(nullptr);
    }();
    return loaded;
}

template <typename T>
void finish(QCoro::Task<T>& task) {
    while (!task.isReady())
        QCoreApplication::processEvents();
}

QCoro::Task<void> rankInto(HybridRanker& ranker, RankRequest request, std::optional<QStringList>& out) {
    out = co_await ranker.rank(std::move(request));
}

Fixture* setUp(benchmark::State& state) {
    Fixture* f = fixture();
    if (!f)
        state.SkipWithError("no items-100000.json in TESRA_BENCH_DATA (run bench/data/gen_history.py 100000)");
    else
        state.SetLabel(kQueries[state.range(0)]);
    return f;
}

// What one keystroke costs: the SQL page and count, then (when the query qualifies) the hybrid ranking.
void BM_SetQuery(benchmark::State& state) {
    Fixture* f = setUp(state);
    if (!f) return;
    const QString query = QString::fromLatin1(kQueries[state.range(0)]);
    timed(state, [&] {
        auto task =
            f->window->setQuery(query, models::Scope::all, std::nullopt, std::nullopt, models::SortMode::relevance);
        finish(task);
    });
    state.counters["matches"] = f->window->matchCount();
}

// The hybrid ranking alone, whatever the match count: every leg, the vector scan, fusion and pins.
void BM_HybridRanking(benchmark::State& state) {
    Fixture* f = setUp(state);
    if (!f) return;
    const RankRequest request{.text = QString::fromLatin1(kQueries[state.range(0)])};
    std::optional<QStringList> ranked;
    timed(state, [&] {
        auto task = rankInto(*f->ranker, request, ranked);
        finish(task);
    });
    state.counters["ranked"] = ranked ? double(ranked->size()) : 0;
}

// The semantic leg's scan over all 100,000 vectors.
void BM_CosineScan(benchmark::State& state) {
    Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("no history");
        return;
    }
    const QList<float> query = queryVector(0);
    timed(state, [&] { benchmark::DoNotOptimize(f->ranker->cosineTopK(query, std::nullopt)); });
    const double raw = double(kItems) * kDim * sizeof(float);
    state.counters["vector_heap_mb"] = double(f->vectorHeapBytes) / 1e6;
    state.counters["memory_ratio"] = double(f->vectorHeapBytes) / raw;
}

void queries(benchmark::internal::Benchmark* bench) {
    for (int query = 0; query < int(std::size(kQueries)); ++query)
        bench->Arg(query);
    bench->Unit(benchmark::kMillisecond)->Iterations(100);
}

BENCHMARK(BM_SetQuery)->Apply(queries);
BENCHMARK(BM_HybridRanking)->Apply(queries);
BENCHMARK(BM_CosineScan)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
