#pragma once

#include <QString>

namespace tesra::ui::settings {

// The byte size the settings window shows: "1023 B", "1024 KB" (kibibytes rounded half away from zero, so
// 1,048,575 bytes stay in kilobytes), "1.5 MB" (one decimal), "1.00 GB" (two decimals, from 1024 MiB on).
[[nodiscard]] QString fmtBytes(qint64 bytes);

// A non-negative whole number with "," between groups of three digits: 1234567 → "1,234,567".
[[nodiscard]] QString fmtCount(qint64 count);

} // namespace tesra::ui::settings
