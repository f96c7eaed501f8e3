// A copy must never hold the event loop, however long or hostile its text: the goal is no turn of the UI loop
// longer than 16 ms from the copy until its item is stored (and the index merges it left behind are done), for
// a megabyte of text its tag detectors find slow. Each text goes through captureTextInBackground, as the
// clipboard's copies do. Reported: the longest turn in CPU time of the UI thread (busy_max_ms) and in wall time
// (wall_max_ms), and the time until the item was stored (stored_ms). Beside them, the floor in the same run and
// store: the same measure for a 1 KB text, which is written on the UI thread.
#include "../support/at_end.h"
#include "../support/capture_store.h"
#include "../support/latency.h"
#include "../support/qt_app.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "fakes/time/manual_time.h"
#include "platform/channel/host_channels.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace tesra;
using tesra::bench::percentile;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHistory = 2'000;
constexpr qsizetype kMegabyte = 1024 * 1024;

QString repeatTo(const QString& head, const QString& block, qsizetype size) {
    QString text = head;
    text.reserve(size + block.size());
    while (text.size() < size)
        text += block;
    return text;
}

QString mixedBlock() {
    return QStringLiteral(
        "Release notes for v2.4.1: fixed the crash in the importer (see ABC-1234) and sped up search.\n"
        "name,age,city\nAnn,30,Paris\nBob,25,Rome\n"
        "def parse(line):\n    return [x.strip() for x in line.split(',')]\n"
        "{\"id\": 12, \"tags\": [\"a\", \"b\"], \"url\": \"https://example.com/a/b\"}\n"
        "SELECT id, name FROM users WHERE created_at > '2024-01-01' ORDER BY id;\n"
        "Contact: someone@example.com, +1 (555) 123-4567, 192.168.1.20:8080, /usr/local/bin/tool\n"
        "<div class=\"note\"><p>Some <b>bold</b> text</p></div>\n");
}

struct Hostile {
    const char* name;
    QString head;
    QString repeated;
};

// A megabyte of each: texts a backtracking search rescans from each of its starts, and plain mixed text.
const Hostile& hostile(int which) {
    static const Hostile kTexts[] = {
        {"mixed", {}, mixedBlock()},
        {"unclosedLinks", {}, QStringLiteral("[a](")},
        {"tokenPrefixes", {}, QStringLiteral("eyJ-")},
        {"dottedPrefix", {}, QStringLiteral("a.")},
        {"longTableName", QStringLiteral("x select from "), QStringLiteral("a")},
        {"blankLines", QStringLiteral("header line"), QStringLiteral("\n")},
    };
    return kTexts[which];
}

using Store = bench::CaptureStore;

QStringList kilobyteTexts(int count) {
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(bench::kilobyteText(i));
    return texts;
}

Store& store() {
    bench::ensureApplication();
    static std::unique_ptr<Store> opened;
    if (!opened) {
        opened = std::make_unique<Store>(kilobyteTexts(kHistory));
        bench::atEnd([] { opened.reset(); });
    }
    return *opened;
}

double millisSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Copies `text` as the clipboard does and turns the loop until the item is stored and the merges are done,
// between turns sleeping a little as an idle loop would.
void copyAndMeasure(benchmark::State& state, const std::function<QString(int)>& textOf) {
    Store& s = store();
    static int next = 0;
    std::vector<double> busy;
    std::vector<double> wall;
    std::vector<double> stored;
    std::vector<double> calls; // the copy's own call, before the first turn
    std::vector<double> turns; // the longest turn after it
    for (auto _ : state) {
        const QString text = textOf(next++);
        const Clock::time_point start = Clock::now();
        double cpu = bench::threadCpuMillis();
        QCoro::Task<bool> copied = s.repo->capture().captureTextInBackground(text);
        double busiest = bench::threadCpuMillis() - cpu;
        double longest = millisSince(start);
        calls.push_back(busiest);
        double turnsBusiest = 0;
        const auto turn = [&] {
            cpu = bench::threadCpuMillis();
            const Clock::time_point began = Clock::now();
            QCoreApplication::processEvents();
            longest = std::max(longest, millisSince(began));
            turnsBusiest = std::max(turnsBusiest, bench::threadCpuMillis() - cpu);
            busiest = std::max(busiest, turnsBusiest);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        };
        while (!copied.isReady())
            turn();
        stored.push_back(millisSince(start));
        while (s.repo->db()->mergingIndexes())
            turn();
        busy.push_back(busiest);
        turns.push_back(turnsBusiest);
        wall.push_back(longest);
        s.time.advance(1'000);
    }
    state.counters["busy_max_ms"] = percentile(busy, 1.0);
    state.counters["wall_max_ms"] = percentile(wall, 1.0);
    state.counters["stored_ms"] = percentile(stored, 0.5);
    state.counters["call_busy_max_ms"] = percentile(calls, 1.0);
    state.counters["turn_busy_max_ms"] = percentile(turns, 1.0);
}

void BM_CopyFloor1KB(benchmark::State& state) {
    copyAndMeasure(state, [](int n) { return bench::kilobyteText(1'000'000 + n); });
}

void BM_CopyHostile1MB(benchmark::State& state) {
    const Hostile& h = hostile(int(state.range(0)));
    state.SetLabel(h.name);
    // Each copy is new text: a distinct head, so none is a repeat of the one before.
    const QString body = repeatTo(h.head, h.repeated, kMegabyte);
    copyAndMeasure(state, [&](int n) { return QStringLiteral("copy %1 ").arg(n) + body; });
}

BENCHMARK(BM_CopyFloor1KB)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CopyHostile1MB)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
