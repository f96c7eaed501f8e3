/*
 * Passes heap trimming on to the memory utility, with one shared instance built on first use.
 */
#include "platform/system/process_heap.h"

#include "util/memory/freed_memory.h"

namespace tesra::platform {

void SystemHeap::releaseFreed() { returnFreedMemoryNow(); }

SystemHeap& SystemHeap::instance() {
    static SystemHeap heap;
    return heap;
}

} // namespace tesra::platform
