#pragma once

#include <cstddef>
#include <new>

#include <sys/mman.h>

namespace tesra {

// An allocator for large buffers used once and dropped (the scratch of a walk over most of the history): blocks of
// 64 KiB and more are mapped from the system and unmapped when freed, so they never stay with the heap. The C
// library's heap keeps freed blocks for reuse, and after a large one is freed it keeps more (a thread's heap its
// whole free top): a program that runs for days would keep a walk's scratch for good.
template <typename T>
class PageAllocator {
public:
    using value_type = T;
    static constexpr std::size_t kMappedFrom = 64 * 1024;

    PageAllocator() = default;
    template <typename U>
    explicit PageAllocator(const PageAllocator<U>&) {}

    [[nodiscard]] T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMappedFrom) return static_cast<T*>(::operator new(bytes));
        void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(mapped);
    }
    void deallocate(T* block, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMappedFrom)
            ::operator delete(block);
        else
            munmap(block, bytes);
    }
    friend bool operator==(const PageAllocator&, const PageAllocator&) { return true; }
};

} // namespace tesra
