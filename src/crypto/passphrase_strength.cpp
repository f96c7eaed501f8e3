#include "crypto/passphrase_strength.h"

#include "crypto/wordlist/eff_short_wordlist.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace tesra::crypto {

namespace {

// Fifty of the most used passwords of the public breach lists, lower-case and without white space. Only
// used to halve an estimate, so the exact choice matters little; it never blocks anything.
const QSet<QString>& commonPasswords() {
    static const QSet<QString> set = [] {
        const char* const list[] = {
            "123456",     "password", "123456789",  "12345678", "12345",     "qwerty",   "1234567",  "111111",
            "1234567890", "123123",   "abc123",     "1234",     "password1", "iloveyou", "1q2w3e4r", "000000",
            "qwerty123",  "zaq12wsx", "dragon",     "sunshine", "princess",  "letmein",  "654321",   "monkey",
            "1qaz2wsx",   "123321",   "qwertyuiop", "superman", "asdfghjkl", "trustno1", "football", "baseball",
            "welcome",    "shadow",   "master",     "666666",   "121212",    "7777777",  "michael",  "login",
            "admin",      "passw0rd", "starwars",   "hello",    "freedom",   "whatever", "charlie",  "aa123456",
            "donald",     "batman",
        };
        static_assert(std::size(list) == 50);
        QSet<QString> s;
        for (const char* p : list)
            s.insert(QString::fromLatin1(p));
        return s;
    }();
    return set;
}

bool hasWhiteSpace(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// List words in a piece of text between white space, where hyphens also separate words: the list's one
// hyphenated word ("yo-yo") is taken whole first. -1 when some part is not a list word.
int listWordsIn(QStringView piece) {
    const QSet<QString>& words = effShortWordSet();
    if (words.contains(piece.toString().toLower())) return 1;
    const QList<QStringView> parts = piece.split(u'-', Qt::SkipEmptyParts);
    int count = 0;
    for (qsizetype i = 0; i < parts.size(); ++i, ++count) {
        const QString part = parts[i].toString().toLower();
        if (i + 1 < parts.size() && words.contains(part + u'-' + parts[i + 1].toString().toLower()))
            ++i;
        else if (!words.contains(part))
            return -1;
    }
    return count;
}

} // namespace

double PassphraseStrength::fraction() const { return std::clamp(bits / 80.0, 0.0, 1.0); }

double dicewareBits(QStringView text) {
    // Any white space separates words, not only the ASCII kinds: six list words joined by no-break spaces
    // are six words, not one long unknown word rated by its characters.
    int count = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        const int words = listWordsIn(text.sliced(i, end - i));
        if (words < 0) return 0;
        count += words;
        i = end;
    }
    return double(count) * kBitsPerListWord;
}

double charClassBits(QStringView text) {
    if (text.isEmpty()) return 0;
    bool lower = false, upper = false, digit = false, other = false;
    for (QChar c : text) {
        if (c >= u'a' && c <= u'z')
            lower = true;
        else if (c >= u'A' && c <= u'Z')
            upper = true;
        else if (c >= u'0' && c <= u'9')
            digit = true;
        else
            other = true;
    }
    const int pool = (lower ? 26 : 0) + (upper ? 26 : 0) + (digit ? 10 : 0) + (other ? 33 : 0);
    const double bits = double(text.size()) * std::log2(double(pool));
    const QString folded = text.trimmed().toString().toLower();
    if (!hasWhiteSpace(folded) && effShortWordSet().contains(folded)) return bits / 2;
    if (commonPasswords().contains(folded)) return bits / 2;
    return bits;
}

double estimateEntropyBits(QStringView text) {
    const double words = dicewareBits(text);
    return words > 0 ? words : charClassBits(text);
}

PassphraseBand passphraseBandFor(double bits) {
    return bits >= 80   ? PassphraseBand::excellent
           : bits >= 60 ? PassphraseBand::strong
           : bits >= 40 ? PassphraseBand::okay
                        : PassphraseBand::weak;
}

PassphraseStrength estimatePassphrase(QStringView text) {
    const double bits = estimateEntropyBits(text);
    return PassphraseStrength{.bits = bits, .band = passphraseBandFor(bits)};
}

} // namespace tesra::crypto
