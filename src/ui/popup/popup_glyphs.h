#pragma once

#include "widgets/glyph.h"

// The Lucide glyphs of the picker window's own controls, with Lucide's name for each.
namespace tesra::ui::PopupGlyphs {

using widgets::Glyph;

constexpr Glyph compose = 0xE172;     // square-pen
constexpr Glyph tags = 0xE35C;        // tags
constexpr Glyph pin = 0xE259;         // pin
constexpr Glyph settings = 0xE154;    // settings
constexpr Glyph close = 0xE1B2;       // x
constexpr Glyph search = 0xE151;      // search
constexpr Glyph pending = 0xE091;     // cloud-upload
constexpr Glyph offline = 0xE08D;     // cloud-off
constexpr Glyph calendar = 0xE063;    // calendar
constexpr Glyph sortBest = 0xE412;    // sparkles
constexpr Glyph sortNewest = 0xE047;  // arrow-down-wide-narrow
constexpr Glyph sortOldest = 0xE04C;  // arrow-up-narrow-wide
constexpr Glyph clipboard = 0xE085;   // clipboard
constexpr Glyph drop = 0xE22F;        // import
constexpr Glyph keyboard = 0xE284;    // keyboard
constexpr Glyph noResults = 0xE4AD;   // search-x
constexpr Glyph loadMore = 0xE06D;    // chevron-down
constexpr Glyph help = 0xE082;        // circle-help
constexpr Glyph check = 0xE226;       // circle-check: copied
constexpr Glyph gem = 0xE242;         // gem: kept
constexpr Glyph trash = 0xE18E;       // deleted
constexpr Glyph info = 0xE0F9;        // information
constexpr Glyph alert = 0xE193;       // a warning
constexpr Glyph created = 0xE06C;     // an item created
constexpr Glyph bell = 0xE03A;        // a reminder
constexpr Glyph download = 0xE0B2;    // saved to disk
constexpr Glyph copy = 0xE09E;        // copy
constexpr Glyph edit = 0xE172;        // edit
constexpr Glyph share = 0xE156;       // share
constexpr Glyph copyAs = 0xE225;      // the "Copy as" page
constexpr Glyph refresh = 0xE145;     // retry
constexpr Glyph back = 0xE06E;        // back to the menu's first page
constexpr Glyph selection = 0xE3FB;   // the multi-selection
constexpr Glyph tag = 0xE0EF;         // tag
constexpr Glyph separator = 0xE1C8;   // the combine separator
constexpr Glyph combine = 0xE44C;     // combine and paste
constexpr Glyph layers = 0xE529;      // the paste stack
constexpr Glyph reverse = 0xE37D;     // reverse the stack
constexpr Glyph phone = 0xE163;       // add a phone
constexpr Glyph signIn = 0xE088;      // browsing locally
constexpr Glyph mergeOffer = 0xE08D;  // items of a previous account
constexpr Glyph secondVault = 0xE102; // a second vault
constexpr Glyph paused = 0xE12E;      // capture paused
constexpr Glyph image = 0xE0F6;       // the tour's example item
} // namespace tesra::ui::PopupGlyphs
