#pragma once

namespace tesra {

// Gives the free pages between the heap's blocks back to the system once a second has passed without another call,
// on a pool thread.
//
// A long copy passes through many small blocks (the database pages its text and index words are written through,
// the pages read to list it): freed, they stay with glibc's heap between blocks still in use, and a 95 MB copy and
// twenty of 1 MB left the program 140 MB larger for good. Called where such a copy's memory is let go of. Elsewhere
// than glibc there is nothing to do.
void returnFreedMemorySoon();

// Keeps blocks of a megabyte and more off the heap for the rest of the process: each is mapped from the system and
// unmapped when freed; and a heap gives back its freed top beyond 128 KiB. By default glibc raises the first bound
// after freeing a mapped block, up to 32 MB, and the second to twice it: after one large copy, its buffers of a few
// megabytes came from the heap of the worker thread that asked, whose freed top then stayed with the program
// (malloc_trim returns only the free blocks below a worker's top). Copies of 10, 40 and 95 MB left 95 MB there for
// good. Call at the start of the process. Elsewhere than glibc, and under a sanitizer, nothing is done.
void keepLargeBlocksOffTheHeap();

// The same return, now, on the calling thread. Calls from several threads take turns: glibc sets its heap up on the
// first call, and two first calls at once (under a sanitizer, whose allocator leaves glibc's heap unused until then)
// crashed. Under a sanitizer the heap is not glibc's and nothing is done.
void returnFreedMemoryNow();

} // namespace tesra
