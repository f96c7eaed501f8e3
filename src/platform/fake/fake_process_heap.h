#pragma once

#include "platform/system/process_heap.h"

namespace tesra::platform {

// Records what the heap was asked, leaving the test process's own heap as it is.
class FakeProcessHeap final : public ProcessHeap {
public:
    int releases = 0;
    void releaseFreed() override { ++releases; }
};

} // namespace tesra::platform
