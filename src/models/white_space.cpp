/*
 * Defines one set of white space characters and builds the trimming, blank test and word splitting
 * on it, working on views and copying only the resulting pieces.
 */
#include "models/white_space.h"

#include <QStringList>

namespace tesra::models {

bool isWhiteSpace(QChar c) {
    const char16_t u = c.unicode();
    if (u == u' ' || (u >= 0x09 && u <= 0x0D)) return true;
    // The rest of ASCII, which is most text, is settled before the switch.
    if (u < 0x80) return false;
    switch (u) {
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        // U+200B, the zero-width space, lies just outside this range and counts as text.
        return u >= 0x2000 && u <= 0x200A;
    }
}

QString trimWhiteStart(QStringView text) {
    qsizetype start = 0;
    while (start < text.size() && isWhiteSpace(text[start]))
        ++start;
    return text.mid(start).toString();
}

QString trimWhiteEnd(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && isWhiteSpace(text[end - 1]))
        --end;
    return text.first(end).toString();
}

QString trimWhiteEnd(const QString& text) {
    if (text.isEmpty() || !isWhiteSpace(text.back())) return text;
    // The explicit view selects the other overload; passing the string itself would call this
    // function again without end.
    return trimWhiteEnd(QStringView(text));
}

QString trimWhite(const QString& text) {
    if (text.isEmpty() || (!isWhiteSpace(text.front()) && !isWhiteSpace(text.back()))) return text;
    return trimWhite(QStringView(text));
}

QString trimWhite(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhiteSpace(text[start]))
        ++start;
    // Stops at start, so for three spaces both ends meet at 3 and the slice is empty instead of
    // having a negative length.
    while (end > start && isWhiteSpace(text[end - 1]))
        --end;
    return text.sliced(start, end - start).toString();
}

bool isBlank(QStringView text) {
    for (QChar c : text)
        if (!isWhiteSpace(c)) return false;
    return true;
}

QString collapseWhite(QStringView text) { return splitWords(text).join(u' '); }

QStringList splitWords(QStringView text) {
    QStringList words;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && isWhiteSpace(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !isWhiteSpace(text[i]))
            ++i;
        // False only after trailing white space: in " a  b " the last pass skips to the end at 6
        // and finds no word, so no empty piece is added.
        if (i > start) words.append(text.sliced(start, i - start).toString());
    }
    return words;
}

} // namespace tesra::models
