#pragma once

namespace tesra::platform {

// Installs the process-wide crash hooks, once: rotates the log, then wraps Qt's message handler (critical
// and fatal messages become crash entries before the previous handler sees them, and the warnings and notes of
// the store's repair error entries and plain lines) and std::terminate (the
// escaping error, if any, becomes a crash entry before the previous handler ends the process). Later calls do
// nothing; the hooks stay for the life of the process. Returns whether this call installed them.
bool initCrashLogging();

} // namespace tesra::platform
