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

// The same return, now, on the calling thread. Calls from several threads take turns: glibc sets its heap up on the
// first call, and two first calls at once (under a sanitizer, whose allocator leaves glibc's heap unused until then)
// crashed. Under a sanitizer the heap is not glibc's and nothing is done.
void returnFreedMemoryNow();

} // namespace tesra
