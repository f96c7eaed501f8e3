/*
 * Reduces a text to a one-line title in passes whose order matters: leading noise goes first, so
 * that a lettered marker behind it, as in "- b item", stands at the front when it is looked for.
 */
#include "models/display_text.h"

#include "models/white_space.h"

namespace tesra::models {

namespace {

bool isLeadingNoise(QChar c) {
    static const QString kNoise = QStringLiteral("-\u2013\u2014*\u2022\u00B7>#|:;,.)]}\u00BB\"'`");
    return isWhiteSpace(c) || kNoise.contains(c);
}

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

} // namespace

QString cleanDisplayText(const QString& text) {
    QString out = trimWhiteStart(text);
    qsizetype noise = 0;
    while (noise < out.size() && isLeadingNoise(out[noise]))
        ++noise;
    out.remove(0, noise);

    // "b item" is a lettered list marker; "a" and "I" are words.
    qsizetype firstSpace = 0;
    while (firstSpace < out.size() && !isWhiteSpace(out[firstSpace]))
        ++firstSpace;
    // The size check keeps a text that is only "b", which has nothing after the letter.
    if (firstSpace == 1 && out.size() > 1 && isAsciiLetter(out[0]) && out[0] != u'a' && out[0] != u'A' &&
        out[0] != u'I')
        out = trimWhiteStart(QStringView(out).sliced(1));

    const QString collapsed = collapseWhite(out);
    // "---" is all noise, so it comes back as it was.
    return collapsed.isEmpty() ? trimWhite(text) : collapsed;
}

} // namespace tesra::models
