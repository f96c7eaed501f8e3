#pragma once

#include "models/date_range.h"

#include <QString>

namespace tesra::models {

// Texts shown to the user for times and sizes. Dates are local and always in English (a fixed month
// table, not the locale), so they read the same as the item texts around them.

// "just now", "42s", "5m", "3h", "2d", then the capture date from three days on. `then` and `now` are
// epoch seconds.
[[nodiscard]] QString relativeAge(qint64 then, qint64 now);
// "March 3rd, 2025" for an instant in epoch seconds, in local time.
[[nodiscard]] QString formatCaptureDate(qint64 seconds);
// "1023 B", "12 KB", "1.5 MB", "2.0 GB".
[[nodiscard]] QString humanBytes(qint64 bytes);
// "before March 3rd, 2025", one date for a range of at most a day, else "from – to" (inclusive days).
[[nodiscard]] QString formatDateRangeLabel(const DateRange& range);

} // namespace tesra::models
