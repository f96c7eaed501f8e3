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

} // namespace tesra::test
