#include "crypto/wordlist/eff_short_wordlist.h"

namespace tesra::crypto {

const QStringList& effShortWordList() {
    static const QStringList words = QString::fromLatin1(effShortWordListText()).split(u'\n', Qt::SkipEmptyParts);
    return words;
}

const QSet<QString>& effShortWordSet() {
    static const QSet<QString> set(effShortWordList().cbegin(), effShortWordList().cend());
    return set;
}

} // namespace tesra::crypto
