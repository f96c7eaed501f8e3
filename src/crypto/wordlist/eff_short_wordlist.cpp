/*
 * Reads the word list from a Qt resource and derives the other forms from it: text, then lines,
 * then a set, each built on first call from the one before and kept until the process ends.
 */
#include "crypto/wordlist/eff_short_wordlist.h"

#include <QFile>

namespace tesra::crypto {

const QByteArray& effShortWordListText() {
    static const QByteArray text = [] {
        QFile file(QStringLiteral(":/data/eff_short_wordlist_2_0.txt"));
        if (!file.open(QIODevice::ReadOnly)) qFatal("word list: the built-in resource is missing");
        return file.readAll();
    }();
    return text;
}

const QStringList& effShortWordList() {
    // SkipEmptyParts drops the empty piece after the last line feed, which would otherwise become
    // a word.
    static const QStringList words = QString::fromLatin1(effShortWordListText()).split(u'\n', Qt::SkipEmptyParts);
    return words;
}

const QSet<QString>& effShortWordSet() {
    static const QSet<QString> set(effShortWordList().cbegin(), effShortWordList().cend());
    return set;
}

} // namespace tesra::crypto
