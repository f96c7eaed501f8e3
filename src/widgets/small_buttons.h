#pragma once

#include "widgets/ghost_button.h"

namespace tesra::widgets {

// The square buttons of the picker header: 24 px, 13 px icon, radius 8; filled when primary, else active when
// active, else ghost.
[[nodiscard]] GhostButton* headerBtn(Glyph icon, std::function<void()> onTap, bool active, bool primary,
                                     QWidget* parent = nullptr);

// The icon buttons of the date filter and its calendar: 26 px box, 15 px icon.
[[nodiscard]] GhostIconButton* iconBtn(Glyph icon, std::function<void()> onTap, QWidget* parent = nullptr);

// Their footer buttons: 34 px high, 12.5 px label, filled when primary. A disabled one gets no handler at all.
[[nodiscard]] GhostButton* footerBtn(const QString& label, bool primary, bool enabled, std::function<void()> onTap,
                                     QWidget* parent = nullptr);

// The style a header button takes; primary wins over active.
[[nodiscard]] GhostStyle headerBtnStyle(bool active, bool primary);

} // namespace tesra::widgets
