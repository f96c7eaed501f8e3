#pragma once

namespace tesra::repo {

// Why a copy was not stored, so the notice can say what the user can do about it.
enum class CaptureFailure {
    // The store's write failed (a full disk, a store that became read-only).
    notWritten,
    // The application that offered the copy stopped sending it before it came whole.
    notReadWhole,
};

} // namespace tesra::repo
