/*
 * Converts raw pasteboard values into bytes, text, HTML or web addresses, and tells which type
 * names to ask for on each platform. The decoders taking a QVariant start from bytesFromSystem and
 * pass on its none when the value has an unsupported shape. The flavour functions pair a list of
 * type names with the decoder that fits them, so a caller reads one of the types and hands the raw
 * value to decode.
 */
#include "platform/clipboard/rich_formats.h"

#include "models/cf_html.h"

#include <QStringDecoder>

namespace tesra::platform {

std::optional<QByteArray> bytesFromSystem(const QVariant& raw) {
    switch (raw.typeId()) {
    case QMetaType::QByteArray:
        return raw.toByteArray();
    case QMetaType::QString:
        return raw.toString().toUtf8();
    case QMetaType::QVariantList: {
        QByteArray bytes;
        for (const QVariant& v : raw.toList()) {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            // toLongLong would parse the text "65" as a number, so text is refused by type. One
            // bad entry rejects the whole value, not just that byte.
            if (!ok || v.typeId() == QMetaType::QString) return std::nullopt;
            // Only the low byte of each number is kept: 65 gives "A", -1 gives 0xFF, and 321 (256
            // + 65) gives "A" again.
            bytes.append(char(n & 0xff));
        }
        return bytes;
    }
    default:
        break;
    }
    // Typed numeric arrays arrive as QList<int> (or 64-bit); their storage is the byte view.
    if (raw.typeId() == qMetaTypeId<QList<int>>()) {
        const QList<int> values = raw.value<QList<int>>();
        // Each int contributes all its bytes in the machine's order, so three 4-byte ints give 12
        // bytes, unlike the one byte per entry of a QVariantList. This constructor copies, so the
        // result does not depend on the local list.
        return QByteArray(reinterpret_cast<const char*>(values.constData()), values.size() * qsizetype(sizeof(int)));
    }
    if (raw.typeId() == qMetaTypeId<QList<qint64>>()) {
        const QList<qint64> values = raw.value<QList<qint64>>();
        return QByteArray(reinterpret_cast<const char*>(values.constData()), values.size() * qsizetype(sizeof(qint64)));
    }
    return std::nullopt;
}

QString plainTextFromBytes(const QByteArray& bytes) {
    // Neither mark can start UTF-8, so no UTF-8 text is read as UTF-16.
    const auto utf16 = [&bytes](QStringConverter::Encoding order) {
        QStringDecoder decode(order, QStringConverter::Flag::Default);
        // Drops the two-byte mark, which the startsWith tests below guarantee is there. FF FE 41
        // 00 and FE FF 00 41 both decode to "A".
        return QString(decode(QByteArrayView(bytes).sliced(2)));
    };
    if (bytes.startsWith("\xFF\xFE")) return utf16(QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF")) return utf16(QStringConverter::Utf16BE);
    return QString::fromUtf8(bytes);
}

std::optional<QString> utf8FromSystem(const QVariant& raw) {
    const auto bytes = bytesFromSystem(raw);
    if (!bytes) return std::nullopt;
    // Qt's decoder replaces malformed sequences with U+FFFD by default.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return QString(decoder(*bytes));
}

std::optional<QString> cfHtmlFromSystem(const QVariant& raw) {
    const auto bytes = bytesFromSystem(raw);
    if (!bytes) return std::nullopt;
    // The offsets in a CF_HTML header count bytes, so the decoder gets the raw bytes and not
    // decoded text.
    return models::cfHtmlDecode(*bytes);
}

QString htmlWithCharset(const QString& html) { return QStringLiteral("<meta charset='utf-8'>") + html; }

std::optional<QString> urlFromSystem(const QVariant& raw) {
    const auto text = utf8FromSystem(raw);
    if (!text) return std::nullopt;
    return models::httpUrlOrNull(*text);
}

std::optional<QString> sourceUrlFromCfHtml(const QVariant& raw) {
    const auto bytes = bytesFromSystem(raw);
    if (!bytes) return std::nullopt;
    return models::cfHtmlSourceUrl(*bytes);
}

RichFlavor<QString> htmlFlavor(PasteboardPlatform platform) {
    switch (platform) {
    case PasteboardPlatform::MacOs:
        return {{QStringLiteral("public.html")}, &utf8FromSystem};
    case PasteboardPlatform::Windows:
        return {{QStringLiteral("HTML Format")}, &cfHtmlFromSystem};
    case PasteboardPlatform::Other:
        break;
    }
    // Reached for Other, where the value is plain UTF-8 HTML without the CF_HTML header that
    // Windows adds.
    return {{QStringLiteral("text/html")}, &utf8FromSystem};
}

RichFlavor<QByteArray> rtfFlavor(PasteboardPlatform platform) {
    switch (platform) {
    case PasteboardPlatform::MacOs:
        return {{QStringLiteral("public.rtf")}, &bytesFromSystem};
    case PasteboardPlatform::Windows:
        return {{QStringLiteral("Rich Text Format")}, &bytesFromSystem};
    case PasteboardPlatform::Other:
        break;
    }
    // Two names for the same content, so one decoder serves both and the bytes are passed on
    // unchanged.
    return {{QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}, &bytesFromSystem};
}

RichFlavor<QString> sourceUrlFlavor(PasteboardPlatform platform) {
    switch (platform) {
    case PasteboardPlatform::MacOs:
        return {{QStringLiteral("org.chromium.source-url")}, &urlFromSystem};
    case PasteboardPlatform::Windows:
        // On Windows the address is part of the CF_HTML value, so this asks for the same type as
        // htmlFlavor but decodes it differently.
        return {{QStringLiteral("HTML Format")}, &sourceUrlFromCfHtml};
    case PasteboardPlatform::Other:
        break;
    }
    return {{QStringLiteral("chromium/x-source-url"), QStringLiteral("text/x-moz-url-priv")}, &urlFromSystem};
}

} // namespace tesra::platform
