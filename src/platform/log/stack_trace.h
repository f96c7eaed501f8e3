#pragma once

#include <QString>

namespace tesra::platform {

// The calling thread's stack, one frame a line with demangled names where the symbols allow, for crash
// entries. `skipFrames` leaves out the innermost frames (the logging machinery itself).
[[nodiscard]] QString currentStackTrace(int skipFrames = 1);

} // namespace tesra::platform
