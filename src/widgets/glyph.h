#pragma once

#include <QColor>
#include <QRectF>

#include <functional>

class QPainter;

namespace tesra::widgets {

// An icon of the Lucide icon font, named by its code point.
using Glyph = char32_t;

// Code points the shared controls and their callers name most often, with Lucide's own name for each.
namespace Glyphs {
constexpr Glyph back = 0xE06E;         // chevron-left
constexpr Glyph chevronRight = 0xE06F; // chevron-right: a submenu
constexpr Glyph check = 0xE06C;        // check
constexpr Glyph circleCheck = 0xE226;  // circle-check
constexpr Glyph close = 0xE1B2;        // x
constexpr Glyph warning = 0xE193;      // triangle-alert
constexpr Glyph info = 0xE0F9;         // info
constexpr Glyph gem = 0xE242;          // gem: keep
constexpr Glyph trash = 0xE18E;        // trash-2
constexpr Glyph eye = 0xE0BA;          // eye: view, reveal
constexpr Glyph eyeOff = 0xE0BB;       // eye-off: hide
constexpr Glyph lock = 0xE10B;         // lock
constexpr Glyph key = 0xE4A3;          // key-round: a secret
constexpr Glyph phone = 0xE133;        // phone
constexpr Glyph smartphone = 0xE163;   // smartphone
constexpr Glyph image = 0xE0F6;        // image
constexpr Glyph layers = 0xE529;       // layers
constexpr Glyph file = 0xE0C0;         // file
constexpr Glyph paperclip = 0xE12D;    // paperclip: an attachment
constexpr Glyph tickedBox = 0xE16A;    // square-check-big
} // namespace Glyphs

// Draws a custom icon into a square box in a colour; returns false when it has nothing to draw, so the caller
// falls back to its glyph.
using IconPainter = std::function<bool(QPainter& painter, const QRectF& box, const QColor& color)>;

// Paints `glyph` from the embedded Lucide font in `color`, its em square `size` logical pixels wide (fractions
// kept) and centred in `box`. A code point the font lacks draws nothing. GUI thread only.
void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, qreal size, const QColor& color);

} // namespace tesra::widgets
