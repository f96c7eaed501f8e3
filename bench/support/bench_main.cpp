// Google Benchmark's own main, followed by the benchmarks' endings (see at_end.h), in a temporary folder of the
// run's own that must be empty once the program ends.
#include "at_end.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_scratch;
// Without a runtime folder Qt makes one of its own under the temporary folder and keeps it: the run gets one in
// its folder instead, which is not something a benchmark left.
const std::string kRuntime = "runtime";

// Every benchmark cleans up what it makes: a data folder of 400 MB left behind by each run once filled a shared
// disk. Registered before the first benchmark's statics were made, this runs after the last of them is gone, so
// what is still in the folder is something no one removes; the folder goes either way, and the run fails.
void checkNothingLeft() {
    std::error_code error;
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(g_scratch, error)) {
        if (entry.path().filename() != kRuntime) left += ' ' + entry.path().filename().string();
    }
    std::filesystem::remove_all(g_scratch, error);
    if (left.empty()) return;
    std::fprintf(stderr, "the benchmarks left behind in their temporary folder:%s\n", left.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tesra-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("tesra-bench: no temporary folder");
        return 1;
    }
    g_scratch = pattern;
    ::setenv("TMPDIR", g_scratch.c_str(), 1);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        const std::string ours = g_scratch + '/' + kRuntime;
        if (::mkdir(ours.c_str(), 0700) == 0) ::setenv("XDG_RUNTIME_DIR", ours.c_str(), 1);
    }
    std::atexit(checkNothingLeft);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tesra::bench::runEndings();
    return 0;
}
