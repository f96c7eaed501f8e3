#pragma once

#include "widgets/glyph.h"

// The Lucide glyphs of the picker window's own controls, with Lucide's name for each.
namespace tesra::ui::PopupGlyphs {

using widgets::Glyph;

constexpr Glyph compose = 0xE172;    // square-pen
constexpr Glyph tags = 0xE35C;       // tags
constexpr Glyph pin = 0xE259;        // pin
constexpr Glyph settings = 0xE154;   // settings
constexpr Glyph close = 0xE1B2;      // x
constexpr Glyph search = 0xE151;     // search
constexpr Glyph pending = 0xE091;    // cloud-upload
constexpr Glyph offline = 0xE08D;    // cloud-off
constexpr Glyph calendar = 0xE063;   // calendar
constexpr Glyph sortBest = 0xE412;   // sparkles
constexpr Glyph sortNewest = 0xE047; // arrow-down-wide-narrow
constexpr Glyph sortOldest = 0xE04C; // arrow-up-narrow-wide
constexpr Glyph clipboard = 0xE085;  // clipboard
constexpr Glyph drop = 0xE22F;       // import
constexpr Glyph keyboard = 0xE284;   // keyboard
constexpr Glyph noResults = 0xE4AD;  // search-x
constexpr Glyph loadMore = 0xE06D;   // chevron-down
constexpr Glyph help = 0xE082;       // circle-help
constexpr Glyph check = 0xE226;      // circle-check: copied
constexpr Glyph gem = 0xE242;        // gem: kept

} // namespace tesra::ui::PopupGlyphs
