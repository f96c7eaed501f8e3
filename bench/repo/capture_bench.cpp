// captureText of a 1 KB text into a large history, end to end: the duplicate lookup, tags, the item row and
// its index rows, the retention check and the refill of the open result window (which lands from the worker).
// Goals at 100,000 items: median under 3 ms and p95 under 10 ms until the window shows the new item, and no
// stretch of the UI loop longer than 5 ms, the index merges the capture left behind included: in CPU time of the
// UI thread (busy), and in wall time (wall), which also counts a wait for the write lock. Beside them, SQLite's
// floor in the same run and file: the same item row and index rows written with bare statements in one
// transaction.
//
// The history comes from the history generator (bench/data/gen_history.py N): set TESRA_BENCH_DATA to the folder
// holding items-N.json (TESRA_BENCH_SIZES picks N, 100000 by default); without it the benchmark makes up 1 KB texts.
#include "../support/at_end.h"
#include "../support/capture_store.h"
#include "../support/latency.h"
#include "../support/qt_app.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/local_desk_repo.h"
#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"
#include "data/store/index_text.h"
#include "data/store/item_row.h"
#include "data/store/tesra_db.h"
#include "fakes/time/manual_time.h"
#include "platform/channel/host_channels.h"
#include "util/json/json_value.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>

using namespace tesra;
using tesra::bench::percentile;

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 kStart = 1'600'000'000;
constexpr std::chrono::microseconds kIdle{100};

QStringList historyTexts(int count) {
    QFile file(qEnvironmentVariable("TESRA_BENCH_DATA") + QStringLiteral("/items-%1.json").arg(count));
    if (file.open(QIODevice::ReadOnly)) {
        if (const auto parsed = json::tryParse(file.readAll()); parsed && parsed->isArray())
            return parsed->stringListOr();
    }
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(bench::kilobyteText(i));
    return texts;
}

double millisSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

using History = bench::CaptureStore;

History& history(int count) {
    bench::ensureApplication();
    static std::map<int, std::unique_ptr<History>> loaded;
    if (loaded.empty()) bench::atEnd([] { loaded.clear(); });
    auto& slot = loaded[count];
    if (!slot) slot = std::make_unique<History>(historyTexts(count), 50);
    return *slot;
}

int sizeOf(const benchmark::State& state) { return int(state.range(0)); }

// One capture until the open window shows it; the capture call and every turn of the loop are time the UI
// loop was busy. The next copy comes once the index merges the capture left behind are done (they are part of
// what the capture costs the loop), or `gap` after it, whatever merging is under way: the copy then meets the
// merge steps and may wait for the write lock.
void captureLoop(benchmark::State& state, std::optional<std::chrono::milliseconds> gap) {
    History& h = history(sizeOf(state));
    static int next = 1'000'000;
    std::vector<double> total;
    std::vector<double> busy; // the longest stretch of each capture
    std::vector<double> wall;
    for (auto _ : state) {
        const QString text = bench::kilobyteText(next++);
        const Clock::time_point start = Clock::now();
        double cpu = bench::threadCpuMillis();
        if (!h.repo->capture().captureText(text)) state.SkipWithError("not captured");
        double busiest = bench::threadCpuMillis() - cpu;
        double longest = millisSince(start);
        // A turn that never waits for events: its wall time is all time the loop was held. Between turns the
        // thread sleeps a little, as a loop with nothing to do would.
        const auto turn = [&] {
            cpu = bench::threadCpuMillis();
            const Clock::time_point began = Clock::now();
            QCoreApplication::processEvents();
            longest = std::max(longest, millisSince(began));
            busiest = std::max(busiest, bench::threadCpuMillis() - cpu);
            std::this_thread::sleep_for(kIdle);
        };
        while (h.repo->visible().isEmpty() || h.repo->visible().front().content != text)
            turn();
        total.push_back(millisSince(start));
        if (gap) {
            while (Clock::now() - start < *gap)
                turn();
        } else {
            while (h.repo->db()->mergingIndexes())
                turn();
        }
        busy.push_back(busiest);
        wall.push_back(longest);
        h.time.advance(1'000);
    }
    // Nothing left for the next benchmark.
    while (h.repo->db()->mergingIndexes())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.counters["median_ms"] = percentile(total, 0.5);
    state.counters["p95_ms"] = percentile(total, 0.95);
    state.counters["max_ms"] = percentile(total, 1.0);
    state.counters["busy_p95_ms"] = percentile(busy, 0.95);
    // Beside the longest: over 200 captures the second longest, which tells a lone stall (a preempted thread on a
    // loaded machine) from one that comes back.
    state.counters["busy_p995_ms"] = percentile(busy, 0.995);
    state.counters["busy_max_ms"] = percentile(busy, 1.0);
    state.counters["wall_p95_ms"] = percentile(wall, 0.95);
    state.counters["wall_p995_ms"] = percentile(wall, 0.995);
    state.counters["wall_max_ms"] = percentile(wall, 1.0);
}

void BM_CaptureText(benchmark::State& state) { captureLoop(state, std::nullopt); }

// Copies 20 ms apart, faster than anyone copies.
void BM_CaptureTextAmidMerges(benchmark::State& state) { captureLoop(state, std::chrono::milliseconds(20)); }

// SQLite's floor in the same file: the item row and its two index rows, texts derived beforehand, in one
// transaction.
void BM_CaptureFloor(benchmark::State& state) {
    History& h = history(sizeOf(state));
    sql::Database& raw = h.repo->db()->connection();
    static int next = 5'000'000;
    auto row = raw.prepare(QString::fromLatin1(store::item_row::upsertSql(true)));
    auto fts = raw.prepare(
        QStringLiteral("INSERT INTO tesras_fts(rowid, uid, named, body, aux, tags) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    auto tri = raw.prepare(QStringLiteral("INSERT INTO tesras_tri(rowid, uid, body) VALUES (?1, ?2, ?3)"));
    std::vector<double> total;
    for (auto _ : state) {
        const QString content = bench::kilobyteText(next);
        const models::Tesra item{.uid = QStringLiteral("floor-%1").arg(next++),
                                 .createdAt = kStart,
                                 .updatedAt = kStart,
                                 .byteSize = content.toUtf8().size(),
                                 .content = content,
                                 .preview = content.left(80)};
        const store::IndexText text = store::indexTextFor(item);
        const Clock::time_point start = Clock::now();
        sql::Transaction tx(raw);
        store::item_row::bindWritten(row, item, false);
        row.run();
        const qint64 rowId = raw.lastInsertRowId();
        fts.bind(1, rowId).bind(2, text.uid).bind(3, text.named).bind(4, text.body).bind(5, text.aux);
        fts.bind(6, text.tags).run();
        tri.bind(1, rowId).bind(2, text.uid).bind(3, text.tri).run();
        tx.commit();
        total.push_back(millisSince(start));
    }
    state.counters["median_ms"] = percentile(total, 0.5);
    state.counters["p95_ms"] = percentile(total, 0.95);
    // The full-text index merges its segments inside some commits: the longest of them.
    state.counters["max_ms"] = percentile(total, 1.0);
}

void sizes(benchmark::internal::Benchmark* bench) {
    for (const QString& size : qEnvironmentVariable("TESRA_BENCH_SIZES", QStringLiteral("100000")).split(u','))
        bench->Arg(size.toInt());
    bench->Unit(benchmark::kMillisecond)->Iterations(200);
}

BENCHMARK(BM_CaptureText)->Apply(sizes);
BENCHMARK(BM_CaptureTextAmidMerges)->Apply(sizes);
BENCHMARK(BM_CaptureFloor)->Apply(sizes);

} // namespace
