#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tesra::ui {

// The capture-paused banner's text: "Capture paused for 31 min" (the minutes left, counted up), "Capture paused
// for about an hour" from 55 minutes on, and plain "Capture paused" without an end or once the end has passed.
[[nodiscard]] QString pausedText(const std::optional<QDateTime>& until, const QDateTime& now);

} // namespace tesra::ui
