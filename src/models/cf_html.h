#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tesra::models {

// The "HTML Format" pasteboard layout: a "Version:0.9" header of byte offsets, then the document with the
// fragment between its start and end comments, then one zero byte. Offsets are counted in UTF-8 bytes.

// Line breaks of the HTML become CR LF (a final one is dropped) before it is wrapped.
[[nodiscard]] QByteArray cfHtmlEncode(const QString& html);
// The fragment named by the header's StartFragment and EndFragment offsets, or none when they are missing,
// malformed, out of order or beyond the bytes.
[[nodiscard]] std::optional<QString> cfHtmlDecode(const QByteArray& bytes);
// The web address of the header's "SourceURL:" line; only the first 4,096 bytes are read.
[[nodiscard]] std::optional<QString> cfHtmlSourceUrl(const QByteArray& bytes);
// The first word of the text (NULs removed) when it is an http or https address, else none.
[[nodiscard]] std::optional<QString> httpUrlOrNull(const QString& text);

} // namespace tesra::models
