#pragma once

#include <QStringList>

class QWidget;

namespace tesra::test {

// Every visible widget under `window` that is not seen whole: one reaching past the window or past the
// widget that holds it (the holder cuts it off), and a wrapping label shorter than its lines. Scrolling
// content may run past its viewport in the directions it scrolls, so only the others are checked there. A
// widget is named by its object name, class and text, e.g. `saveButton (GhostButton "Save") 40 px right`.
[[nodiscard]] QStringList clippedWidgets(const QWidget* window);

// Fails the running test with the clipped widgets, if any.
void expectNothingClipped(const QWidget* window);

// Every visible widget under `form` given less height than it needs: a wrapping text shorter than its lines, a
// control shorter than its size hint (or than its minimum size hint where it may shrink).
[[nodiscard]] QStringList squeezedWidgets(const QWidget* form);

// Every pair of visible texts and controls under `form` (labels, fields, buttons, icons) that lie over each
// other; a control drawn inside another, such as a field's own button, is not counted.
[[nodiscard]] QStringList overlappingWidgets(const QWidget* form);

// Fails the running test unless `form` is seen whole inside `window`: nothing clipped, squeezed or overlapping.
void expectSeenWhole(const QWidget* window, const QWidget* form);

} // namespace tesra::test
