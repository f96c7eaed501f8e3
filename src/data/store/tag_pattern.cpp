/*
 * Turns one tag into a LIKE pattern around its quoted JSON text, whose quotes bound the match: a_B
 * becomes %"a\_b"%.
 */
#include "data/store/tag_pattern.h"

#include "util/json/json_value.h"

namespace tesra::store {

QString tagLike(QStringView tag) {
    const QString quoted = json::write(json::Value(tag)).toLower();
    QString pattern;
    pattern.reserve(quoted.size() + 8);
    pattern.append(u'%');
    for (const QChar c : quoted) {
        if (c == u'\\' || c == u'%' || c == u'_') pattern.append(u'\\');
        pattern.append(c);
    }
    pattern.append(u'%');
    return pattern;
}

} // namespace tesra::store
