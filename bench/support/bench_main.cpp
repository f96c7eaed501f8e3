// Google Benchmark's own main, followed by the benchmarks' endings (see at_end.h).
#include "at_end.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tesra::bench::runEndings();
    return 0;
}
