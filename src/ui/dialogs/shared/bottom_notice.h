#pragma once

#include <QString>

class QWidget;

namespace tesra {
class TimerSource;
}

namespace tesra::ui::dialogs {

// How long a file notice of the item editor stays.
inline constexpr int kBottomNoticeMs = 3000;

// A transient notice at the bottom of the window that holds `anchor`, for 3 s, independent of the window's toast
// queue: the editor reports file failures with it. A newer notice replaces an older one. Nothing shows while
// the anchor is not in a shown window.
void showBottomNotice(QWidget* anchor, const QString& text, TimerSource& timers);

// The text of the notice on show in `window`, if any (for tests and pictures).
[[nodiscard]] std::optional<QString> bottomNoticeText(const QWidget* window);

} // namespace tesra::ui::dialogs
