/*
 * Encodes text byte by byte over its UTF-8 form.
 */
#include "data/account/links/query_component.h"

namespace tesra::account {

QString queryComponent(const QString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    for (const char byte : text.toUtf8()) {
        // A plain char may be signed; 0xC3 would then be negative and index outside kHex.
        const auto c = static_cast<unsigned char>(byte);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (kept) {
            out += QChar(c);
        } else if (c == ' ') {
            out += u'+';
        } else {
            out += u'%';
            // The byte 0xC3 gives index 12 then 3, so "C3".
            out += QChar(kHex[c >> 4]);
            out += QChar(kHex[c & 0xF]);
        }
    }
    return out;
}

} // namespace tesra::account
