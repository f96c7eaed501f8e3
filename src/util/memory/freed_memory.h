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

} // namespace tesra
