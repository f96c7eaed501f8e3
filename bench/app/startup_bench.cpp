// Start-up of the desktop application over 100,000 items: from nothing to the picker painted with its first
// rows (the repository's load, the application state, the summon, the first refresh and paint) stays under
// 300 ms, beside the floor of opening the same store with bare SQLite and reading its newest page of 50 rows; after
// a run that was killed, within 1.5 times that.
// The resident memory after start-up stays under 60 MB plus the bytes of the search vectors held in memory, and
// the first letter typed then shows its page as fast as before (beside FTS5's own top 50 and count).
//
// The history comes from the history generator (bench/data/gen_history.py 100000): set TESRA_BENCH_DATA to the folder
// holding items-100000.json; without it the benchmarks are skipped.
#include "../support/history_folder.h"
#include "../support/latency.h"
#include "../support/running_app.h"
#include "data/repo/local_desk_repo.h"
#include "data/repo/results/vector_index.h"
#include "data/store/tesra_db.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace tesra;

constexpr int kItems = 100'000;

// A line of /proc/<process>/status ("VmRSS", "RssAnon", "RssFile") in MB; "self" is this process.
double statusMb(const char* key, const QString& process = QStringLiteral("self")) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The shared history, made once per run; null, with the benchmark skipped, when there is none.
bench::HistoryFolder* history(benchmark::State& state) {
    bench::ensureWidgetApplication();
    static auto* made = bench::HistoryFolder::forTheRun(kItems);
    return bench::readyOrSkip(*made, state);
}

// From a closed store to the picker painted with rows.
void BM_StartToPaintedPicker(benchmark::State& state) {
    bench::HistoryFolder* h = history(state);
    if (!h) return;
    std::unique_ptr<bench::RunningApp> started;
    bench::timed(state, [&] {
        started.reset();
        started = bench::startApp(h->dir.path());
    });
}
BENCHMARK(BM_StartToPaintedPicker)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program itself run over `dataDir` until its repository has loaded, then killed with SIGKILL as a crash or an
// impatient logout ends it: the store's write-ahead log stays behind. False when it did not get that far.
bool killAfterLoad(const QString& dataDir) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESRA_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TESRA_PROGRAM), {QStringLiteral("--autostart")});
    if (!program.waitForStarted()) return false;
    // Its link handler is registered once the repository has loaded.
    const QString loaded = home.filePath(QStringLiteral("share/applications/tesra.desktop"));
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(loaded) && waited.elapsed() < 120'000)
        QThread::msleep(20);
    program.kill();
    program.waitForFinished();
    return QFile::exists(loaded) && QFile::exists(dataDir + QStringLiteral("/tesras.db-wal"));
}

// The same start after a run that was killed: the same goal as a clean start (the full-text check after an unclean
// exit runs beside the start, not before it), within 1.5 times BM_StartToPaintedPicker of the same run.
void BM_StartToPaintedPickerAfterKill(benchmark::State& state) {
    bench::HistoryFolder* h = history(state);
    if (!h) return;
    std::vector<double> millis;
    for (auto _ : state) {
        state.PauseTiming();
        if (!killAfterLoad(h->dir.path())) {
            state.SkipWithError("the program did not load its store before it was killed");
            state.ResumeTiming();
            break;
        }
        state.ResumeTiming();
        QElapsedTimer started;
        started.start();
        std::unique_ptr<bench::RunningApp> app = bench::startApp(h->dir.path());
        millis.push_back(double(started.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
    if (millis.empty()) return;
    state.counters["median_ms"] = bench::percentile(millis, 0.5);
    state.counters["p95_ms"] = bench::percentile(millis, 0.95);
}
BENCHMARK(BM_StartToPaintedPickerAfterKill)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Small blocks plus the large ones malloc maps on their own.
double heapMb() {
    const auto info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576.0;
}

// What one start keeps allocated once its background steps (the reader's warm-up, the delayed work) had five
// seconds to run: the heap in use (SQLite's page caches included; SQLite keeps no count of its own) and the
// search vectors held.
void BM_HeapAfterStart(benchmark::State& state) {
    bench::HistoryFolder* h = history(state);
    if (!h) return;
    double heap = 0, vectors = 0;
    for (auto _ : state) {
        const double before = heapMb();
        std::unique_ptr<bench::RunningApp> started = bench::startApp(h->dir.path());
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        heap = heapMb() - before;
        vectors = double(started->repo->vectorIndex().itemCount());
    }
    state.counters["heap_mb"] = heap;
    state.counters["vector_items"] = vectors;
}
BENCHMARK(BM_HeapAfterStart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first letters typed after a start has settled (its background steps had five seconds, as when the
// resident memory is read): from the query to
// the page shown, for a fresh start each, so the reader's caches hold only what the start left in them. One
// letter matches most items, the costliest first keystroke there is.
const char* const kFirstLetters[] = {"s", "n", "d", "t", "c"};

void BM_FirstKeystrokeAfterStart(benchmark::State& state) {
    bench::HistoryFolder* h = history(state);
    if (!h) return;
    std::vector<double> millis;
    double heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<bench::RunningApp> started = bench::startApp(h->dir.path());
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QString letter = QString::fromLatin1(kFirstLetters[millis.size() % std::size(kFirstLetters)]);
        state.ResumeTiming();
        QElapsedTimer typed;
        typed.start();
        auto query = started->repo->setQuery(letter, models::Scope::all, std::nullopt, std::nullopt,
                                             models::SortMode::relevance);
        bench::finish(query);
        millis.push_back(double(typed.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        heap = std::max(heap, heapMb());
        started.reset();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = bench::percentile(millis, 0.5);
    state.counters["max_ms"] = *std::max_element(millis.begin(), millis.end());
    state.counters["heap_mb"] = heap;
}
BENCHMARK(BM_FirstKeystrokeAfterStart)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same letters on a fresh bare SQLite connection, FTS5's top 50 by bm25 and the count.
void BM_FloorFirstKeystroke(benchmark::State& state) {
    bench::HistoryFolder* h = history(state);
    if (!h) return;
    const QByteArray path = h->storePath().toUtf8();
    std::vector<double> millis;
    for (auto _ : state) {
        const QByteArray letter = QByteArray(kFirstLetters[millis.size() % std::size(kFirstLetters)]) + '*';
        QElapsedTimer typed;
        typed.start();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        qint64 rows = 0;
        for (const char* sql : {"SELECT uid FROM tesras_fts WHERE tesras_fts MATCH ?1 "
                                "ORDER BY bm25(tesras_fts, 0.0, 14.0, 10.0, 3.0, 5.0) LIMIT 50",
                                "SELECT COUNT(*) FROM tesras_fts WHERE tesras_fts MATCH ?1"}) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            sqlite3_bind_text(st, 1, letter.constData(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                rows += sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        benchmark::DoNotOptimize(rows);
        sqlite3_close(db);
        millis.push_back(double(typed.nsecsElapsed()) / 1e6);
    }
    state.counters["median_ms"] = bench::percentile(millis, 0.5);
    state.counters["max_ms"] = *std::max_element(millis.begin(), millis.end());
}
BENCHMARK(BM_FloorFirstKeystroke)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: open the same store with bare SQLite and read its newest 50 rows.
void BM_FloorOpenAndFirstPage(benchmark::State& state) {
    bench::HistoryFolder* h = history(state);
    if (!h) return;
    const QByteArray path = h->storePath().toUtf8();
    bench::timed(state, [&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* page = nullptr;
        sqlite3_prepare_v2(db, "SELECT uid, content, preview FROM tesras ORDER BY created_at DESC LIMIT 50", -1, &page,
                           nullptr);
        int rows = 0;
        while (sqlite3_step(page) == SQLITE_ROW)
            rows += sqlite3_column_bytes(page, 1) > 0;
        benchmark::DoNotOptimize(rows);
        sqlite3_finalize(page);
        sqlite3_close(db);
    });
}
BENCHMARK(BM_FloorOpenAndFirstPage)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program itself, started over a data folder and then summoned by a second start so the picker shows; its
// resident memory once it has settled: in all, its own (anonymous) pages, and the pages of files and libraries
// it maps (shared with other processes).
void programMemory(benchmark::State& state, const QString& dataDir) {
    double resident = 0, anonymous = 0, files = 0;
    for (auto _ : state) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESRA_DATA_DIR"), dataDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TESRA_PROGRAM), {});
        program.waitForStarted();
        QThread::sleep(3);
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(TESRA_PROGRAM), {});
        second.waitForFinished(10'000);
        QThread::sleep(2);
        const QString pid = QString::number(program.processId());
        resident = statusMb("VmRSS", pid);
        anonymous = statusMb("RssAnon", pid);
        files = statusMb("RssFile", pid) + statusMb("RssShmem", pid);
        program.kill();
        program.waitForFinished();
    }
    state.counters["rss_mb"] = resident;
    state.counters["anon_mb"] = anonymous;
    state.counters["file_mb"] = files;
}

void BM_ProgramMemoryAt100k(benchmark::State& state) {
    bench::HistoryFolder* h = history(state);
    if (!h) return;
    programMemory(state, h->dir.path());
}
BENCHMARK(BM_ProgramMemoryAt100k)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same program over a store with one item.
void BM_ProgramMemoryFloorOneItem(benchmark::State& state) {
    bench::ensureWidgetApplication();
    QTemporaryDir dir;
    store::TesraDb::open(dir.filePath(QStringLiteral("tesras.db")))
        .bulkLoad({models::Tesra{.uid = QStringLiteral("only"),
                                 .createdAt = bench::HistoryFolder::kStart,
                                 .updatedAt = bench::HistoryFolder::kStart,
                                 .content = QStringLiteral("one item")}},
                  {});
    programMemory(state, dir.path());
}
BENCHMARK(BM_ProgramMemoryFloorOneItem)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
