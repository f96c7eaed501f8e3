#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace tesra::files {

// What kind of file an extension names: its category (Image, Code, CAD, ...), the format's common name and
// other words a user may search for it by (lower case).
struct FileType {
    QString category;
    QString label;
    QStringList keywords;

    friend bool operator==(const FileType&, const FileType&) = default;
};

// Every known extension (lower case, no dot) with its file type, in ascending order of the extension.
[[nodiscard]] const std::map<QString, FileType>& fileTypeTable();

// The lower-cased text after the last "." of a name; none when there is no "." or the name ends with one.
// ".bashrc" gives "bashrc" and "x.tar.gz" gives "gz".
[[nodiscard]] std::optional<QString> fileExtension(const std::optional<QString>& name);

[[nodiscard]] std::optional<FileType> fileTypeFor(const std::optional<QString>& name);

// What the full-text index adds for a file: lower-cased category and label, then the keywords.
[[nodiscard]] QStringList fileTypeSearchTerms(const std::optional<QString>& name);

// The automatic tags of a file: its category, then its label unless that only repeats the category.
[[nodiscard]] QStringList fileTypeChips(const std::optional<QString>& name);

// Whether the picker and viewer can draw the file as an image: by MIME type first, then by extension.
[[nodiscard]] bool isDisplayableImageFile(const std::optional<QString>& name, const std::optional<QString>& mime);

} // namespace tesra::files
