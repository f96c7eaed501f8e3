#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::store {

// The search words of a file name's type: its lower-cased category and label, then its keywords; empty when
// the extension is unknown. The index uses them so "pdf" or "spreadsheet" finds files by what they are.
//
// Stand-in until the shared file-type table lands in the item model: this knows only the most common
// formats, with the same rows as that table, so index texts of those files are already final.
[[nodiscard]] QStringList fileTypeSearchTerms(const std::optional<QString>& fileName);

} // namespace tesra::store
