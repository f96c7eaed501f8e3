#pragma once

#include <array>
#include <cstddef>
#include <memory_resource>
#include <vector>

namespace tesra {

// Working memory of one thread's large passes (a walk over most of the history, the sorting and packing after it),
// mapped straight from the system and given back whole by release().
//
// On the heap, a burst of such blocks ends up at the top of the thread's arena once freed, and glibc never gives
// the top of a thread's arena back (malloc_trim returns only the free blocks below it): some megabytes would stay
// with the program for good. Mapping each block afresh instead would have every pass fault its pages in again, one
// at a time. So a freed block is kept for the next pass of its size, and release() unmaps every kept block once the
// passes are over. Small blocks come from the heap as usual.
//
// One thread at a time: the owner of each use (a connection's memory) serialises its passes.
class ScratchPages final : public std::pmr::memory_resource {
public:
    // Blocks smaller than this come from the heap, which reuses them well.
    static constexpr size_t kMappedFrom = size_t(32) << 10;

    ScratchPages() = default;
    ~ScratchPages() override;
    ScratchPages(const ScratchPages&) = delete;
    ScratchPages& operator=(const ScratchPages&) = delete;

    // Unmaps the blocks freed since they were mapped; those in use stay.
    void release();
    // The bytes mapped, in use or kept.
    [[nodiscard]] size_t mappedBytes() const { return m_mapped; }

private:
    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* block, size_t bytes, size_t alignment) override;
    [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    // Mapped blocks are a power of two of bytes; the freed ones are kept by that power.
    static constexpr size_t kSizes = 64;
    std::array<std::vector<void*>, kSizes> m_kept;
    size_t m_mapped = 0;
};

} // namespace tesra
