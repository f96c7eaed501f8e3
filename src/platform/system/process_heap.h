#pragma once

namespace tesra::platform {

// The C library's heap, asked to give back memory the program freed. A burst of blocks used once (a walk over most
// of the history) leaves freed pages with the allocator, which keeps them for reuse: in a program that runs for
// days those pages would stay with it for good.
class ProcessHeap {
public:
    virtual ~ProcessHeap() = default;
    // Gives back every whole page freed so far.
    virtual void releaseFreed() = 0;
};

// The heap of the C library the program runs on: glibc's; elsewhere nothing is asked of it.
class SystemHeap final : public ProcessHeap {
public:
    void releaseFreed() override;
    // The process has one heap (for wiring that has none handed to it).
    static SystemHeap& instance();
};

} // namespace tesra::platform
