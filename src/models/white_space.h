#pragma once

#include <QString>
#include <QStringView>

namespace tesra::models {

// White space as the regular expressions of the item model see it (ECMAScript \s): ASCII space and
// controls 9 to 13, no-break spaces, the Unicode space separators, the line and paragraph separators and
// the byte-order mark. Trimming and word splitting use the same set so "blank" means the same everywhere.
[[nodiscard]] bool isWhiteSpace(QChar c);

[[nodiscard]] QString trimWhite(QStringView text);
[[nodiscard]] QString trimWhiteStart(QStringView text);
[[nodiscard]] QString trimWhiteEnd(QStringView text);
// The same, sharing `text` itself when there is nothing to trim: a copied text of a hundred megabytes is then not
// copied again.
[[nodiscard]] QString trimWhite(const QString& text);
[[nodiscard]] QString trimWhiteEnd(const QString& text);
// True when the text is empty or white space only.
[[nodiscard]] bool isBlank(QStringView text);
// Every run of white space (line breaks included) becomes one space, and the ends are trimmed.
[[nodiscard]] QString collapseWhite(QStringView text);
// The non-empty pieces between runs of white space.
[[nodiscard]] QStringList splitWords(QStringView text);

} // namespace tesra::models
