#include "util/memory/scratch_pages.h"

#include <bit>
#include <new>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#define TESRA_MAPPED_PAGES 1
#endif

namespace tesra {
namespace {

// The power of two of bytes a mapped block of this size takes: vectors grow by doubling, so most requests fill it.
size_t sizeClass(size_t bytes) { return size_t(std::bit_width(bytes - 1)); }

void* mapPages(size_t bytes) {
#if defined(TESRA_MAPPED_PAGES)
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
#else
    return ::operator new(bytes, std::align_val_t(alignof(std::max_align_t)));
#endif
}

void unmapPages(void* block, size_t bytes) {
#if defined(TESRA_MAPPED_PAGES)
    munmap(block, bytes);
#else
    ::operator delete(block, bytes, std::align_val_t(alignof(std::max_align_t)));
#endif
}

} // namespace

ScratchPages::~ScratchPages() {
    // Blocks still in use belong to containers that outlive the pool: a fault of the owner's, left mapped.
    release();
}

void ScratchPages::release() {
    for (size_t size = 0; size < kSizes; ++size) {
        for (void* block : m_kept[size])
            unmapPages(block, size_t(1) << size);
        m_mapped -= m_kept[size].size() << size;
        m_kept[size].clear();
        m_kept[size].shrink_to_fit();
    }
}

void* ScratchPages::do_allocate(size_t bytes, size_t alignment) {
    if (bytes < kMappedFrom || alignment > kMappedFrom) return ::operator new(bytes, std::align_val_t(alignment));
    const size_t size = sizeClass(bytes);
    if (size >= kSizes) throw std::bad_alloc();
    std::vector<void*>& kept = m_kept[size];
    if (!kept.empty()) {
        void* block = kept.back();
        kept.pop_back();
        return block;
    }
    void* block = mapPages(size_t(1) << size);
    m_mapped += size_t(1) << size;
    return block;
}

void ScratchPages::do_deallocate(void* block, size_t bytes, size_t alignment) {
    if (bytes < kMappedFrom || alignment > kMappedFrom) {
        ::operator delete(block, bytes, std::align_val_t(alignment));
        return;
    }
    m_kept[sizeClass(bytes)].push_back(block);
}

} // namespace tesra
