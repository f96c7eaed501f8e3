#include "util/files/safe_file_name.h"

namespace tesra::files {

namespace {

bool isSafeFileChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' ||
           u == u'-';
}

} // namespace

QString replaceUnsafeFileChars(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out.append(isSafeFileChar(c) ? c : QChar(u'_'));
    return out;
}

QString safeFileName(QStringView text) {
    const QString safe = replaceUnsafeFileChars(text).trimmed();
    // "." and ".." are made of safe characters but would write into the folder's parent or fail on it.
    if (safe.isEmpty() || safe == u"." || safe == u"..") return QStringLiteral("tesra");
    return safe;
}

} // namespace tesra::files
