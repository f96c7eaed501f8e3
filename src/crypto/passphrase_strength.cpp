#include "crypto/passphrase_strength.h"

#include "crypto/wordlist/eff_short_wordlist.h"

#include <QRegularExpression>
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

} // namespace

double PassphraseStrength::fraction() const { return std::clamp(bits / 80.0, 0.0, 1.0); }

double dicewareBits(QStringView text) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList pieces = text.trimmed().toString().split(whiteSpace, Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return 0;
    for (const QString& piece : pieces)
        if (!effShortWordSet().contains(piece.toLower())) return 0;
    return double(pieces.size()) * kBitsPerListWord;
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
