#pragma once

#include "widgets/glyph.h"

namespace tesra::ui::RowGlyphs {

using widgets::Glyph;

constexpr Glyph open = 0xE0B9; // open a link or a file
constexpr Glyph view = 0xE0BA; // view an image; show a secret
constexpr Glyph hide = 0xE0BB; // hide a shown secret
constexpr Glyph copy = 0xE09E;
constexpr Glyph trash = 0xE18E;
constexpr Glyph download = 0xE0B2;
constexpr Glyph more = 0xE0B6;
constexpr Glyph warning = 0xE193;
constexpr Glyph check = 0xE06C; // the multi-selection mark
constexpr Glyph edit = 0xE172;  // edit from a mini row

} // namespace tesra::ui::RowGlyphs
