/*
 * Builds the phrase by indexing the word list with independent random draws below its size, which
 * needs a list that is not empty.
 */
#include "crypto/passphrase_suggestion.h"

#include "crypto/secure_random.h"
#include "crypto/wordlist/eff_short_wordlist.h"

#include <QStringList>

namespace tesra::crypto {

QString suggestPassphrase() {
    const QStringList& words = effShortWordList();
    QStringList picked;
    for (int i = 0; i < kSuggestedWordCount; ++i)
        picked.append(words.at(SecureRandom::uniform(quint32(words.size()))));
    return picked.join(u' ');
}

} // namespace tesra::crypto
