#include "util/memory/freed_memory.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr size_t kMiB = 1024 * 1024;

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    // Its second field: the resident pages.
    return statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / double(kMiB);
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

// A large copy passes through a block of tens of megabytes, then through blocks of a few on a worker thread (the
// X reads, the texts they become): once freed, all of them go back to the system. glibc on its own would take the
// later blocks from the worker's heap, and keep that heap's freed top for good.
TEST(FreedMemory, BlocksAWorkerFreesAfterALargerOneGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator is not glibc's";
#endif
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
    EXPECT_LT(residentMb() - before, 8.0);
}
