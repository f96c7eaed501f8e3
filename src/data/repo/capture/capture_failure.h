#pragma once

#include <exception>

namespace tesra::repo {

// Why a copy was not stored, so the notice can say what the user can do about it.
enum class CaptureFailure {
    // The store's write failed (a full disk, a store that became read-only).
    notWritten,
    // The application that offered the copy stopped sending it before it came whole.
    notReadWhole,
    // Another program held the store's lock for longer than a write waits for it.
    storeLocked,
};

// What a failed write of the store says of the copy it was to store.
[[nodiscard]] CaptureFailure captureFailureOf(const std::exception& error);

} // namespace tesra::repo
