#pragma once

#include "util/threads/hand_over.h"

// Every job on Qt's global thread pool has ended once the application object is gone: its destructor waits for
// them, before any static object is destroyed. That wait happens inside Qt, where ThreadSanitizer cannot see it, so
// a global-pool job that uses static objects (tag detection's patterns) marks its end here, and a program's main
// marks, once its application object is gone, that it takes over from all of them.
namespace tesra::threads {

inline constexpr char kGlobalPoolDrained = 0;

inline void globalPoolJobEnded() noexcept { released(&kGlobalPoolDrained); }

inline void globalPoolDrained() noexcept { acquired(&kGlobalPoolDrained); }

} // namespace tesra::threads
