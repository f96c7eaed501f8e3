#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace tesra::platform {

// Raw pasteboard values as the general pasteboard reader hands them over: bytes, a typed array, a list of
// integers, or text.
[[nodiscard]] std::optional<QByteArray> bytesFromSystem(const QVariant& raw);
// Bytes decoded as UTF-8, malformed sequences becoming U+FFFD.
[[nodiscard]] std::optional<QString> utf8FromSystem(const QVariant& raw);
// A plain-text value: UTF-16 in the byte order its byte-order mark names (some applications offer it so under
// text/plain), else UTF-8 with malformed sequences becoming U+FFFD. Every character is kept, NULs too.
[[nodiscard]] QString plainTextFromBytes(const QByteArray& bytes);
[[nodiscard]] std::optional<QString> cfHtmlFromSystem(const QVariant& raw);
// What the application writes as "public.html": browsers need the charset to read non-ASCII right.
[[nodiscard]] QString htmlWithCharset(const QString& html);
// An http or https address; anything else gives none.
[[nodiscard]] std::optional<QString> urlFromSystem(const QVariant& raw);
[[nodiscard]] std::optional<QString> sourceUrlFromCfHtml(const QVariant& raw);

// One flavour the app shell reads beside plain text: the pasteboard types it comes under on this platform,
// and how its raw value becomes the result.
template <typename T>
struct RichFlavor {
    QStringList types;
    std::function<std::optional<T>(const QVariant&)> decode;
};

enum class PasteboardPlatform { MacOs, Windows, Other };

[[nodiscard]] RichFlavor<QString> htmlFlavor(PasteboardPlatform platform);
[[nodiscard]] RichFlavor<QByteArray> rtfFlavor(PasteboardPlatform platform);
[[nodiscard]] RichFlavor<QString> sourceUrlFlavor(PasteboardPlatform platform);

} // namespace tesra::platform
