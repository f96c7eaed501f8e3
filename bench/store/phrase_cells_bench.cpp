// Packing the rows of a letter typed first over a large history (PhraseCells::of), as the reader's idle learning
// does after each walk: the whole packing, and the longest stretch of it that does not look whether a read waits
// (a read asked for meanwhile waits that long). The rows are made up to look like a letter's over 1,000,000 items:
// two rows in three match, hit counts are sums of a few column weights, lengths spread from one token to thousands.
#include "../support/latency.h"
#include "data/store/ranking/phrase_cells.h"
#include "util/memory/scratch_pages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

using tesra::store::PhraseCells;
using Clock = std::chrono::steady_clock;

std::vector<PhraseCells::Hit> letterRows(int items) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> matches(0, 2);
    std::geometric_distribution<int> hits(0.55);
    std::lognormal_distribution<double> length(3.6, 1.1);
    const double weights[] = {14.0, 10.0, 3.0, 5.0};
    std::vector<PhraseCells::Hit> rows;
    for (int row = 1; row <= items; ++row) {
        if (matches(random) == 0) continue;
        double f = 0;
        for (const double weight : weights)
            f += weight * double(std::min(hits(random), 6));
        if (f == 0) f = 3;
        rows.push_back({.row = quint32(row), .f = f, .d = std::clamp(qint32(length(random)), 1, 50'000)});
    }
    return rows;
}

double millisBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void BM_PackLetter(benchmark::State& state) {
    const std::vector<PhraseCells::Hit> rows = letterRows(int(state.range(0)));
    // Kept from one packing to the next, as between the walks of one pass.
    tesra::ScratchPages scratch;
    std::vector<double> packs;
    std::vector<double> unlooked;
    for (auto _ : state) {
        double longest = 0;
        const Clock::time_point start = Clock::now();
        Clock::time_point looked = start;
        const PhraseCells cells = PhraseCells::of(rows, scratch, [&] {
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, millisBetween(looked, now));
            looked = now;
        });
        const Clock::time_point end = Clock::now();
        longest = std::max(longest, millisBetween(looked, end));
        packs.push_back(millisBetween(start, end));
        unlooked.push_back(longest);
        benchmark::DoNotOptimize(cells.rowCount());
    }
    state.counters["rows"] = double(rows.size());
    state.counters["pack_median_ms"] = tesra::bench::percentile(packs, 0.5);
    state.counters["pack_max_ms"] = *std::max_element(packs.begin(), packs.end());
    state.counters["unlooked_median_ms"] = tesra::bench::percentile(unlooked, 0.5);
    state.counters["unlooked_max_ms"] = *std::max_element(unlooked.begin(), unlooked.end());
}
BENCHMARK(BM_PackLetter)->Arg(100'000)->Arg(1'000'000)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
