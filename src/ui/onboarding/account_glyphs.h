#pragma once

#include "widgets/glyph.h"

// The icons of the onboarding and account screens (code points of the embedded Lucide font).
namespace tesra::ui::AccountGlyphs {

using widgets::Glyph;

constexpr Glyph lock = 0xE10B;          // lock
constexpr Glyph key = 0xE0FD;           // key: the vault passphrase
constexpr Glyph mail = 0xE10F;          // mail
constexpr Glyph signOut = 0xE10E;       // log-out
constexpr Glyph deleteAccount = 0xE1A3; // user-x
constexpr Glyph chevronRight = 0xE06F;  // chevron-right
constexpr Glyph chevronUp = 0xE070;     // chevron-up
constexpr Glyph chevronDown = 0xE06D;   // chevron-down
constexpr Glyph copy = 0xE09E;          // copy
constexpr Glyph copied = 0xE06C;        // check
constexpr Glyph download = 0xE0B2;      // download
constexpr Glyph phone = 0xE163;         // smartphone: phones and tablets
constexpr Glyph computer = 0xE1CD;      // laptop: desktop systems
constexpr Glyph otherDevice = 0xE3A2;   // monitor-smartphone: anything else
constexpr Glyph rename = 0xE1F9;        // pencil
constexpr Glyph remove = 0xE18E;        // trash-2
constexpr Glyph add = 0xE13D;           // plus
constexpr Glyph cloud = 0xE088;         // cloud: the hosted service
constexpr Glyph server = 0xE153;        // server: a self-hosted server
constexpr Glyph alert = 0xE193;         // triangle-alert
constexpr Glyph done = 0xE1FF;          // shield-check
constexpr Glyph qr = 0xE1DF;            // qr-code
constexpr Glyph link = 0xE102;          // link
constexpr Glyph share = 0xE156;         // share-2
constexpr Glyph close = 0xE1B2;         // x
constexpr Glyph info = 0xE0F9;          // info
constexpr Glyph keyboard = 0xE284;      // keyboard: pasting for the user
constexpr Glyph sparkles = 0xE412;      // sparkles: a new vault
constexpr Glyph devices = 0xE3A2;       // monitor-smartphone: joining from another device
constexpr Glyph circleX = 0xE084;       // circle-x: a failure

} // namespace tesra::ui::AccountGlyphs
