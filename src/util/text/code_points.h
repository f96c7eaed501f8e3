#pragma once

#include <QStringView>

namespace tesra::text {

// The number of characters (Unicode code points) of a text: a character above U+FFFF, an emoji say, is two
// UTF-16 units of a QString but one character to whoever typed it. A lone surrogate counts as one.
[[nodiscard]] inline qsizetype codePoints(QStringView text) {
    qsizetype count = text.size();
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()) --count;
    }
    return count;
}

} // namespace tesra::text
