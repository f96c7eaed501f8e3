#pragma once

#include "widgets/glyph.h"

namespace tesra::ui::dialogs {

using widgets::Glyph;

// The icons of the item dialogs, by role, with the icon font's own name for each.
namespace DialogGlyphs {
constexpr Glyph trash = 0xE18E;         // trash-2: delete
constexpr Glyph share = 0xE156;         // share-2
constexpr Glyph openExternal = 0xE0B9;  // external-link: open a link or a file
constexpr Glyph copy = 0xE09E;          // copy: the item
constexpr Glyph copyText = 0xE225;      // clipboard-copy: extracted text
constexpr Glyph alert = 0xE193;         // alert-triangle
constexpr Glyph check = 0xE06C;         // check: done, selected, confirm, create
constexpr Glyph download = 0xE0B2;      // download: save to device
constexpr Glyph image = 0xE0F6;         // image
constexpr Glyph secret = 0xE4A3;        // key-round
constexpr Glyph longText = 0xE185;      // align-left
constexpr Glyph expand = 0xE113;        // maximize-2
constexpr Glyph collapse = 0xE11B;      // minimize-2
constexpr Glyph eye = 0xE0BA;           // eye: reveal
constexpr Glyph eyeOff = 0xE0BB;        // eye-off: masked, hide
constexpr Glyph snippet = 0xE45F;       // scroll-text
constexpr Glyph emptyBox = 0xE167;      // square
constexpr Glyph tickedBox = 0xE16A;     // check-square
constexpr Glyph info = 0xE0F9;          // info: hints
constexpr Glyph remove = 0xE1B2;        // x: remove, cancel, close
constexpr Glyph undo = 0xE2A1;          // undo-2: keep a marked attachment
constexpr Glyph attach = 0xE12D;        // paperclip
constexpr Glyph lock = 0xE10B;          // lock: the secret mark
constexpr Glyph tag = 0xE0EF;           // hash
constexpr Glyph search = 0xE151;        // search
constexpr Glyph plus = 0xE13D;          // plus: new tag, new item, suggested tag
constexpr Glyph reminder = 0xE03A;      // alarm-clock
constexpr Glyph stepUp = 0xE070;        // chevron-up
constexpr Glyph stepDown = 0xE06D;      // chevron-down
constexpr Glyph calendar = 0xE063;      // calendar
constexpr Glyph customRange = 0xE2BD;   // calendar-range
constexpr Glyph previousMonth = 0xE06E; // chevron-left
constexpr Glyph nextMonth = 0xE06F;     // chevron-right
} // namespace DialogGlyphs

} // namespace tesra::ui::dialogs
