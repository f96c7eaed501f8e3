#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

class QFont;
class QPainter;

namespace tesra::widgets {

// The outline of a card-like box: the rectangle inset by half a pixel, so a 1 px edge lands on whole pixels.
[[nodiscard]] QPainterPath roundedBox(const QRectF& rect, qreal radius);

// Fills a rounded box and, when given, draws its 1 px edge: the look of modals, cards, toasts and tooltips.
void paintRoundedBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                     std::optional<QColor> edge = std::nullopt);

// The size of one line of `text` in `font` with `padX` on the left and right and `padY` above and below, rounded
// up to whole pixels: the box of badges, pills, links and tooltips.
[[nodiscard]] QSize paddedTextSize(const QFont& font, const QString& text, qreal padX, qreal padY);

} // namespace tesra::widgets
