#pragma once

#include <QString>

namespace tesra::ui {

// How far ahead a reminder is, for the toast that confirms it: the two largest of months (30 days), days, hours
// and minutes that are not zero, "1 hour, 30 minutes from now"; under a minute, and for a time already past,
// "less than a minute from now". Both instants are epoch milliseconds.
[[nodiscard]] QString relativeFromNow(qint64 atMs, qint64 nowMs);

} // namespace tesra::ui
