#pragma once

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace tesra::bench {

// The value below which the fraction `p` of the samples lie (nearest rank).
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    const auto at = values.begin() + qsizetype(double(values.size() - 1) * p);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// Times each iteration of `work` and reports its median and p95 in milliseconds: latency goals are about the
// slow tail, which Google Benchmark's mean hides.
template <typename Work>
void timed(benchmark::State& state, Work&& work) {
    std::vector<double> millis;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        work();
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    state.counters["median_ms"] = percentile(millis, 0.5);
    state.counters["p95_ms"] = percentile(millis, 0.95);
}

// CPU time this thread has used, in milliseconds: what a turn of the UI loop cost it, without the time a loaded
// machine kept it off the processor.
inline double threadCpuMillis() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace tesra::bench
