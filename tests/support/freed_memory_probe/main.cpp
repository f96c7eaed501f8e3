// The freed-memory test's program: the program's heap settings and its return of freed memory (util/memory/
// freed_memory.h), built without the sanitizers even in a sanitized build, whose allocators stand in for glibc's heap
// that those are for. A large copy passes through a block of tens of megabytes, then through blocks of a few on a
// worker thread (the X reads, the texts they become); once all are freed and the freed memory returned, it prints how
// many megabytes more are resident than before the worker's blocks, as one number on one line.
//   freed_memory_probe
#include "util/memory/freed_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr size_t kMiB = 1024 * 1024;

// The resident megabytes of this process; negative when /proc cannot tell.
double residentMb() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    unsigned long size = 0;
    unsigned long resident = 0;
    const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
    std::fclose(statm);
    return read ? double(resident) * double(sysconf(_SC_PAGESIZE)) / double(kMiB) : -1;
}

// A block of `bytes`, every page of it written, as a copy's buffer is.
char* written(size_t bytes) {
    auto* block = static_cast<char*>(std::malloc(bytes));
    std::memset(block, 0x5a, bytes);
    // The compiler may not leave the block or its pages out.
    asm volatile("" : : "r"(block) : "memory");
    return block;
}

} // namespace

int main() {
    tesra::keepLargeBlocksOffTheHeap();
    std::free(written(24 * kMiB));
    const double before = residentMb();
    std::thread worker([] {
        std::vector<char*> blocks;
        for (int i = 0; i < 8; ++i)
            blocks.push_back(written(4 * kMiB));
        for (char* block : blocks)
            std::free(block);
    });
    worker.join();
    tesra::returnFreedMemoryNow();
    const double after = residentMb();
    if (before < 0 || after < 0) {
        std::fputs("freed_memory_probe: /proc/self/statm cannot be read\n", stderr);
        return 1;
    }
    std::printf("%.1f\n", after - before);
    return 0;
}
