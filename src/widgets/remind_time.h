#pragma once

#include <QDateTime>
#include <QString>

namespace tesra::widgets {

// The text of a reminder time: "Today 9:05 AM", "Tomorrow 12:30 PM", else "Mar 5, 9:07 PM" (past days too).
// Days are counted on the calendar between `now`'s date and `at`'s date, so a 23- or 25-hour night between them
// does not change the word.
[[nodiscard]] QString formatRemindAt(const QDateTime& at, const QDateTime& now);

} // namespace tesra::widgets
