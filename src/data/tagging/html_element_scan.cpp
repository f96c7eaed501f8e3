#include "data/tagging/html_element_scan.h"

#include "models/white_space.h"

#include <QHash>
#include <QString>

namespace tesra::tagging {
namespace {

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isNameChar(QChar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-'; }

qsizetype nameEnd(QStringView text, qsizetype from) {
    while (from < text.size() && isNameChar(text[from]))
        ++from;
    return from;
}

bool containsDoctype(QStringView text) {
    constexpr QLatin1StringView kDoctype("<!doctype html");
    for (qsizetype at = text.indexOf(u"<!"); at >= 0; at = text.indexOf(u"<!", at + 1))
        if (text.sliced(at).startsWith(kDoctype, Qt::CaseInsensitive)) return true;
    return false;
}

} // namespace

bool hasHtmlElement(QStringView text) {
    if (containsDoctype(text)) return true;

    // Where the last closing tag of each name (lower-cased; names are ASCII) starts. An opening tag has its
    // element exactly when the last closing tag of its name starts at or after the opening tag's end.
    QHash<QString, qsizetype> lastClose;
    for (qsizetype at = text.indexOf(u"</"); at >= 0; at = text.indexOf(u"</", at + 1)) {
        const qsizetype end = nameEnd(text, at + 2);
        if (end == at + 2 || end >= text.size() || text[end] != u'>') continue;
        lastClose.insert(text.sliced(at + 2, end - at - 2).toString().toLower(), at);
    }
    if (lastClose.isEmpty()) return false;

    qsizetype nextGreater = -1; // the first '>' at or after the last position asked for; text.size() when none
    for (qsizetype at = text.indexOf(u'<'); at >= 0 && at + 1 < text.size(); at = text.indexOf(u'<', at + 1)) {
        if (!isAsciiLetter(text[at + 1])) continue;
        // The name is the whole run of name characters: a shorter one would have to be followed by space or
        // '>', and neither is a name character.
        const qsizetype end = nameEnd(text, at + 2);
        if (end >= text.size()) break;
        qsizetype tagEnd = 0;
        if (text[end] == u'>') {
            tagEnd = end + 1;
        } else if (models::isWhiteSpace(text[end])) {
            if (nextGreater < end + 1) {
                nextGreater = text.indexOf(u'>', end + 1);
                if (nextGreater < 0) nextGreater = text.size();
            }
            if (nextGreater >= text.size()) continue;
            tagEnd = nextGreater + 1;
        } else {
            continue;
        }
        const auto close = lastClose.constFind(text.sliced(at + 1, end - at - 1).toString().toLower());
        if (close != lastClose.constEnd() && *close >= tagEnd) return true;
    }
    return false;
}

} // namespace tesra::tagging
