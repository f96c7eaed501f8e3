#pragma once

class QCalendarWidget;

namespace tesra::ui::dialogs {

// Dresses the toolkit's month calendar in the active colour set: a clear navigation bar with the icon font's
// chevrons, `surface` days in `text`, the chosen day in `accent`, days out of range in `hint`, weekends like
// weekdays, single-letter `textMuted` day names. It follows theme changes, and a calendar built before it was
// placed under a theme takes the colours when shown.
void themeCalendar(QCalendarWidget* calendar);

} // namespace tesra::ui::dialogs
