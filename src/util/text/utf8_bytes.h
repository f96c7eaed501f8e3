#pragma once

#include <QChar>
#include <QStringView>

namespace tesra::text {

// Hands each byte of `text` in UTF-8 to `byte`, exactly as QString::toUtf8 writes them (a lone surrogate as one '?'),
// without making that copy: a copied text near the item limit would otherwise be written out once more, some
// hundred megabytes, only to be measured or sampled.
template <typename Sink>
void forEachUtf8Byte(QStringView text, Sink&& byte) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            byte(uchar(u));
        } else if (u < 0x800) {
            byte(uchar(0xc0 | (u >> 6)));
            byte(uchar(0x80 | (u & 0x3f)));
        } else if (!QChar::isSurrogate(u)) {
            byte(uchar(0xe0 | (u >> 12)));
            byte(uchar(0x80 | ((u >> 6) & 0x3f)));
            byte(uchar(0x80 | (u & 0x3f)));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t c = QChar::surrogateToUcs4(u, text[++i].unicode());
            byte(uchar(0xf0 | (c >> 18)));
            byte(uchar(0x80 | ((c >> 12) & 0x3f)));
            byte(uchar(0x80 | ((c >> 6) & 0x3f)));
            byte(uchar(0x80 | (c & 0x3f)));
        } else {
            byte(uchar('?'));
        }
    }
}

// The size of `text` in UTF-8, as QString::toUtf8 writes it, without writing it.
[[nodiscard]] inline qint64 utf8Length(QStringView text) {
    qint64 bytes = 0;
    forEachUtf8Byte(text, [&](uchar) { ++bytes; });
    return bytes;
}

} // namespace tesra::text
