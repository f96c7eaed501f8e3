#include "platform/system/process_heap.h"

// Any C library header tells which library it is.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tesra::platform {

void SystemHeap::releaseFreed() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

SystemHeap& SystemHeap::instance() {
    static SystemHeap heap;
    return heap;
}

} // namespace tesra::platform
