#pragma once

#include "theme/shadows.h"

#include <QRectF>

class QPainter;

namespace tesra::ui {

// Paints the blurred shadow of a rounded rectangle, as a card lifted off the surface casts it. The blurred
// picture is kept for the last size and shadow asked, so a selected row repaints without blurring again.
void paintSoftShadow(QPainter& painter, const QRectF& card, qreal radius, const theme::Shadow& shadow);

} // namespace tesra::ui
