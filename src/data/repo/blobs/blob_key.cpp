/*
 * Checks names by length and character; blob keys and attachment ids share one rule.
 */
#include "data/repo/blobs/blob_key.h"

namespace tesra::repo {

namespace {

bool isSafeName(QStringView name) {
    if (name.isEmpty() || name.size() > kMaxBlobNameLength) return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Ranges are spelled out because QChar::isLetterOrNumber would also let through letters
        // such as é.
        const bool ok =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!ok) return false;
    }
    return true;
}

} // namespace

bool isSafeBlobKey(QStringView key) { return isSafeName(key); }

bool isSafeAttachmentId(QStringView id) { return isSafeName(id); }

} // namespace tesra::repo
