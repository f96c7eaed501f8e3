/*
 * Judges a proposed blob file name in a single pass over its characters; keys and attachment ids
 * share the same test.
 */
#include "data/blobs/blob_key.h"

namespace tesra::blobs {

namespace {

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool isSafeName(QStringView name) {
    if (name.isEmpty()) return false;
    qsizetype utf8 = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        char32_t point = c.unicode();
        if (c.isHighSurrogate()) {
            if (i + 1 == name.size() || !name[i + 1].isLowSurrogate()) return false;
            point = QChar::surrogateToUcs4(c, name[++i]);
        } else if (c.isLowSurrogate()) {
            return false;
        }
        if (point == u'/' || point == u'\\' || point == u'.' || isControl(point)) return false;
        // Counts the bytes the name takes in UTF-8, not its UTF-16 units: 64 letters "é" of two
        // bytes each make 128 and pass, a 65th makes 130 and fails.
        utf8 += point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        if (utf8 > kMaxBlobNameLength) return false;
    }
    return true;
}

} // namespace

bool isSafeBlobKey(QStringView key) { return isSafeName(key); }

bool isSafeAttachmentId(QStringView id) { return isSafeName(id); }

} // namespace tesra::blobs
