#pragma once

#include <QString>

#include <optional>

namespace tesra::repo {

// The short name of a file's document kind by its name, else its MIME type: a plain-text kind ("txt", "md",
// "csv", "json", ...) that is read directly, or a document kind ("pdf", "docx", "xlsx", "pptx", "html", ...)
// that the sidecar reads. None when the file has no text worth extracting.
[[nodiscard]] std::optional<QString> docExt(const std::optional<QString>& name, const std::optional<QString>& mime);

// Whether a document kind is read straight from the file as UTF-8.
[[nodiscard]] bool isPlainTextKind(const QString& kind);

} // namespace tesra::repo
