// Captured HTML and RTF: the pasteboard's raw values on each platform, the "HTML Format" header, the skin
// stripper and the rich body that keeps both flavours. A rich body read back from its own JSON is the same.
#include "fuzz_input.h"
#include "models/cf_html.h"
#include "models/html_skin.h"
#include "models/rich_body.h"
#include "platform/clipboard/rich_formats.h"
#include "util/json/json_value.h"

#include <QVariant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tesra;
    if (size > 65536) return -1;
    const QList<QByteArray> parts = fuzz::fields(data, size, 3);
    const QByteArray& raw = parts[0];
    const QByteArray& rtf = parts[1];
    const QString plain = QString::fromUtf8(parts[2]);

    std::optional<QString> html;
    for (const auto platform : {platform::PasteboardPlatform::MacOs, platform::PasteboardPlatform::Windows,
                                platform::PasteboardPlatform::Other}) {
        for (const QVariant& value : {QVariant(raw), QVariant(QString::fromUtf8(raw))}) {
            if (auto decoded = platform::htmlFlavor(platform).decode(value)) html = decoded;
            (void)platform::rtfFlavor(platform).decode(value);
            (void)platform::sourceUrlFlavor(platform).decode(value);
        }
    }
    (void)models::cfHtmlDecode(raw);
    (void)models::cfHtmlSourceUrl(raw);
    (void)models::httpUrlOrNull(plain);
    if (html) {
        (void)models::stripHtmlSkin(*html);
        (void)platform::htmlWithCharset(*html);
        (void)models::cfHtmlDecode(models::cfHtmlEncode(*html));
    }

    const auto body = models::RichBody::capture(html, plain, rtf.isEmpty() ? std::nullopt : std::optional(rtf));
    if (body) {
        const auto back = models::RichBody::fromJson(json::Value(body->toJson()));
        if (!back || !(*back == *body)) fuzz::fail("a rich body does not read back", plain);
    }
    // Stored rich bodies are read from JSON someone else may have written (a backup, a sync peer).
    if (const auto value = json::tryParse(raw)) (void)models::RichBody::fromJson(*value);
    return 0;
}
