#pragma once

#include <QColor>
#include <QRectF>

#include <functional>

class QPainter;

namespace tesra::widgets {

// An icon of the Lucide icon font, named by its code point.
using Glyph = char32_t;

// Code points the shared controls and their callers name most often.
namespace Glyphs {
constexpr Glyph back = 0xE06E;         // chevron pointing left
constexpr Glyph chevronRight = 0xE06F; // submenu
constexpr Glyph check = 0xE06C;
constexpr Glyph circleCheck = 0xE226;
constexpr Glyph close = 0xE1B2;
constexpr Glyph warning = 0xE193;
constexpr Glyph info = 0xE0F9;
constexpr Glyph gem = 0xE242;
constexpr Glyph trash = 0xE18E;
constexpr Glyph eye = 0xE0BB;
constexpr Glyph phone = 0xE163;
constexpr Glyph image = 0xE0F6;
constexpr Glyph lock = 0xE4A3;
constexpr Glyph layers = 0xE529;
constexpr Glyph file = 0xE0C0;
constexpr Glyph paperclip = 0xE12D;
constexpr Glyph tickedBox = 0xE16A;
} // namespace Glyphs

// Draws a custom icon into a square box in a colour; returns false when it has nothing to draw, so the caller
// falls back to its glyph.
using IconPainter = std::function<bool(QPainter& painter, const QRectF& box, const QColor& color)>;

// Paints `glyph` at `size` logical pixels, centred in `box`. The Lucide font is used when one is installed; it is
// not packaged for Debian, so otherwise the common glyphs are drawn as strokes on Lucide's 24-unit grid and the
// rest as a small ring that keeps the layout intact.
void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, qreal size, const QColor& color);

// Whether `glyph` has a drawn stand-in (for the fallback without the font).
[[nodiscard]] bool hasDrawnGlyph(Glyph glyph);

} // namespace tesra::widgets
