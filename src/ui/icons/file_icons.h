#pragma once

#include "widgets/glyph.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tesra::ui {

using widgets::Glyph;

// Glyphs that stand for items rather than actions.
namespace ItemGlyphs {
constexpr Glyph file = 0xE0C0;        // a file of no known type
constexpr Glyph attachments = 0xE12D; // more than one attachment
constexpr Glyph longText = 0xE185;    // text of 250 characters or more
constexpr Glyph image = 0xE0F6;       // small image placeholder
constexpr Glyph secretTile = 0xE4A3;  // the tile of a secret
constexpr Glyph secretBadge = 0xE10B; // the "Secret" badge (the glyph of the "secret" tag)
constexpr Glyph otherKind = 0xE4B3;   // an item of kind other
constexpr Glyph submenu = 0xE06F;
} // namespace ItemGlyphs

// The icon of each file-type category, keyed by its exact spelling, in table order.
[[nodiscard]] const QList<std::pair<QString, Glyph>>& typeIcons();
// The icon of each tag, keyed by the lower-case tag, in table order.
[[nodiscard]] const QList<std::pair<QString, Glyph>>& tagIcons();
// The tags whose icon stands for an item, most telling first (a secret before a URL before a photo).
[[nodiscard]] const QStringList& iconRankList();

// The icon of a file name's type category, else the generic file glyph.
[[nodiscard]] Glyph fileIconFor(const std::optional<QString>& fileName);
// A file-type category's icon (exact match), else the icon of the lower-case tag, else none.
[[nodiscard]] std::optional<Glyph> tagIconFor(const QString& tag);
// The icon of the most telling tag among an item's automatic tags: listed tags by rank, then unlisted tags
// that have an icon in their order; the earlier tag wins a tie. None when no tag has an icon.
[[nodiscard]] std::optional<Glyph> primaryTagIcon(const QStringList& tags);

} // namespace tesra::ui
