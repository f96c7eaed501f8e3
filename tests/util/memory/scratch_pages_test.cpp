#include "util/memory/scratch_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using tesra::ScratchPages;

namespace {

constexpr size_t kKiB = 1024;

// Fills the whole block: a block handed out smaller than asked runs past its pages.
void* filled(ScratchPages& pages, size_t bytes) {
    void* block = pages.allocate(bytes, alignof(std::max_align_t));
    std::memset(block, 0x5a, bytes);
    return block;
}

// A block freed is handed out again for a request it holds, without mapping more; one it cannot hold gets pages
// of its own, and small requests never map any.
TEST(ScratchPages, ReusesAFreedBlockOnlyForRequestsItHolds) {
    struct Case {
        const char* name;
        size_t first;
        size_t second;
        bool reused;   // of mapped blocks: the heap's own reuse is its business
        size_t mapped; // after both, the first freed before the second
    };
    const Case cases[] = {
        {"the same size again", 100 * kKiB, 100 * kKiB, true, 128 * kKiB},
        {"smaller, within the block", 100 * kKiB, 65 * kKiB, true, 128 * kKiB},
        {"just past the block", 64 * kKiB, 64 * kKiB + 1, false, 192 * kKiB},
        {"smaller than half the block", 200 * kKiB, 100 * kKiB, false, 384 * kKiB},
        {"small ones from the heap", 8 * kKiB, 8 * kKiB, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchPages pages;
        void* first = filled(pages, c.first);
        pages.deallocate(first, c.first, alignof(std::max_align_t));
        void* second = filled(pages, c.second);
        if (c.reused) {
            EXPECT_EQ(second, first);
        } else if (c.mapped > 0) {
            EXPECT_NE(second, first);
        }
        EXPECT_EQ(pages.mappedBytes(), c.mapped);
        pages.deallocate(second, c.second, alignof(std::max_align_t));
    }
}

// Release gives back the blocks freed, and leaves a block still in use whole: a vector that outlives a release
// keeps its rows.
TEST(ScratchPages, ReleaseUnmapsTheFreedBlocksAndKeepsThoseInUse) {
    ScratchPages pages;
    std::pmr::vector<std::uint64_t> kept(&pages);
    {
        std::pmr::vector<std::uint64_t> done(&pages);
        for (std::uint64_t i = 0; i < 100'000; ++i) {
            done.push_back(i);
            if (i < 20'000) kept.push_back(i * 3);
        }
    }
    ASSERT_GT(pages.mappedBytes(), 1024 * kKiB);
    pages.release();
    EXPECT_EQ(pages.mappedBytes(), 256 * kKiB);
    for (std::uint64_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i], i * 3);
    kept.push_back(1);
    kept = {};
    kept.shrink_to_fit();
    pages.release();
    EXPECT_EQ(pages.mappedBytes(), 0u);
}

} // namespace
