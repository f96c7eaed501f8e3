/*
 * Pulls the words out of a text in a form that compares equal across letter case and apostrophe
 * style.
 */
#include "voice_worker/text/words.h"

#include <QRegularExpression>

namespace tesra::voice {

QStringList words(const QString& text) {
    static const QRegularExpression kWord(QStringLiteral("[\\p{L}\\p{N}]+(?:['\u2019][\\p{L}\\p{N}]+)*"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QStringList out;
    for (auto it = kWord.globalMatch(text); it.hasNext();) {
        // "Don’t" and "DON'T" both come out as "don't".
        QString word = it.next().captured().normalized(QString::NormalizationForm_KC).toCaseFolded();
        word.replace(QChar(0x2019), QLatin1Char('\''));
        out.append(word);
    }
    return out;
}

} // namespace tesra::voice
