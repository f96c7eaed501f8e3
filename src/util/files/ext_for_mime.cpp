/*
 * Turns a MIME type into a file extension in two steps: a lookup of the bare type in a fixed
 * table, then, for a type not listed there, an extension cut out of the subtype. The input is
 * trimmed and lower-cased first, so both steps deal with lower case only. Whatever yields nothing
 * usable ends as "bin".
 */
#include "util/files/ext_for_mime.h"

#include <QHash>

namespace tesra::files {

namespace {

const QHash<QString, QString>& knownExtensions() {
    // The initialiser runs once even when threads race to the first call, and the map is const
    // afterwards, so lookups need no lock.
    static const QHash<QString, QString> table = [] {
        struct Row {
            const char16_t* mime;
            const char16_t* ext;
        };
        static constexpr Row kRows[] = {
            {u"application/msword", u"doc"},
            {u"application/vnd.openxmlformats-officedocument.wordprocessingml.document", u"docx"},
            {u"application/vnd.ms-excel", u"xls"},
            {u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", u"xlsx"},
            {u"application/vnd.ms-powerpoint", u"ppt"},
            {u"application/vnd.openxmlformats-officedocument.presentationml.presentation", u"pptx"},
            {u"application/vnd.oasis.opendocument.text", u"odt"},
            {u"application/vnd.oasis.opendocument.spreadsheet", u"ods"},
            {u"application/vnd.oasis.opendocument.presentation", u"odp"},
            {u"text/plain", u"txt"},
            {u"text/markdown", u"md"},
            {u"text/html", u"html"},
            {u"text/x-python", u"py"},
            {u"application/javascript", u"js"},
            {u"application/x-yaml", u"yaml"},
            {u"application/gzip", u"gz"},
            {u"application/x-tar", u"tar"},
            {u"application/x-7z-compressed", u"7z"},
            {u"application/vnd.rar", u"rar"},
            {u"application/x-rar-compressed", u"rar"},
            {u"application/x-bzip2", u"bz2"},
            {u"application/octet-stream", u"bin"},
            {u"image/jpeg", u"jpg"},
            {u"image/jpg", u"jpg"},
            {u"image/svg+xml", u"svg"},
            {u"image/tiff", u"tif"},
            {u"image/x-icon", u"ico"},
            {u"image/vnd.adobe.photoshop", u"psd"},
            {u"video/quicktime", u"mov"},
            {u"video/x-msvideo", u"avi"},
            {u"video/x-matroska", u"mkv"},
            {u"video/mpeg", u"mpg"},
            {u"audio/mpeg", u"mp3"},
            {u"audio/x-wav", u"wav"},
            {u"audio/vnd.wave", u"wav"},
            {u"audio/mp4", u"m4a"},
            {u"audio/x-m4a", u"m4a"},
            {u"application/vnd.android.package-archive", u"apk"},
            {u"application/x-msdownload", u"exe"},
        };
        QHash<QString, QString> map;
        for (const Row& row : kRows)
            map.insert(QString::fromUtf16(row.mime), QString::fromUtf16(row.ext));
        return map;
    }();
    return table;
}

// Takes 1 to 8 characters of a-z and 0-9. Upper case fails, so the caller lower-cases first; dots
// and slashes fail too, which keeps path syntax out of the extension.
bool isShortAlphanumeric(const QString& text) {
    if (text.isEmpty() || text.size() > 8) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))) return false;
    }
    return true;
}

} // namespace

QString extForMime(const std::optional<QString>& mime) {
    const QString type = mime.value_or(QString()).trimmed().toLower();
    const QString bin = QStringLiteral("bin");
    if (type.isEmpty()) return bin;

    // Parameters are cut off before the lookup: "text/plain; charset=utf-8" is looked up as
    // "text/plain" and gives "txt".
    const QString essence = type.section(u';', 0, 0).trimmed();
    if (const auto it = knownExtensions().constFind(essence); it != knownExtensions().cend()) return *it;

    const qsizetype slash = type.indexOf(u'/');
    if (slash < 0) return bin;
    QString subtype = type.mid(slash + 1).trimmed().section(u';', 0, 0).trimmed();
    if (subtype.startsWith(u"x-")) subtype.remove(0, 2);
    // A subtype that starts with '+' is left whole; it then fails the check below and gives "bin".
    if (const qsizetype plus = subtype.indexOf(u'+'); plus > 0) subtype.truncate(plus);
    // "image/webp" gives "webp", while "application/vnd.ms-outlook" keeps its dot and dash and
    // gives "bin".
    return isShortAlphanumeric(subtype) ? subtype : bin;
}

} // namespace tesra::files
