/*
 * Trims and lower-cases first, then lets only the first white space of a run write a dash, so " My
 * Tag " becomes "my-tag".
 */
#include "models/normalize_tag.h"

#include "models/white_space.h"

namespace tesra::models {

QString normalizeTag(QStringView typed) {
    const QString lower = trimWhite(typed).toLower();
    QString out;
    out.reserve(lower.size());
    bool inWhite = false;
    for (const QChar c : lower) {
        if (isWhiteSpace(c)) {
            if (!inWhite) out.append(u'-');
            inWhite = true;
        } else {
            out.append(c);
            inWhite = false;
        }
    }
    return out;
}

} // namespace tesra::models
