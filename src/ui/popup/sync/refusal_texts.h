#pragma once

#include <QString>

#include <optional>

namespace tesra::ui {

// Why the server refused an item, by the HTTP status of its final refusal: 403 "Confirm your email to sync",
// 409 "A newer copy exists elsewhere", anything else "Sync error".
[[nodiscard]] QString refusalReason(int status);
// The popover's line under the reason: only a conflict (409) has one.
[[nodiscard]] std::optional<QString> refusalSubLine(int status);
// "refused 2m ago" for a refusal under three days old, "refused just now", "refused March 3rd, 2025" beyond.
[[nodiscard]] QString refusedAgo(qint64 rejectedAt, qint64 now);

} // namespace tesra::ui
