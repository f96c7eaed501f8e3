/*
 * Turns bytes into base32 text and back by moving bits through a small integer buffer. Encoding
 * takes in 8 bits and gives out 5; decoding does the reverse, after skipping separators and
 * folding each character to its canonical symbol. Both directions keep `bits` as the number of
 * buffered bits not yet written.
 */
#include "crypto/crockford.h"

#include "crypto/crypto_error.h"

#include <optional>

namespace tesra::crypto {

namespace {

bool isSeparator(QChar c) { return c == u' ' || c == u'-' || c == u'\n' || c == u'\r' || c == u'\t'; }

// Upper-cases one character and maps the look-alikes of 1 and 0.
QChar canonical(QChar c) {
    const QChar upper = c.toUpper();
    if (upper == u'I' || upper == u'L') return u'1';
    if (upper == u'O') return u'0';
    return upper;
}

// Matches upper-case symbols only, so decode passes characters through canonical first; isSymbol
// does not, and therefore rejects "a" and "O".
std::optional<int> symbolValue(QChar c) {
    for (int i = 0; i < 32; ++i)
        if (c == QLatin1Char(Crockford::kAlphabet[i])) return i;
    return std::nullopt;
}

} // namespace

QString Crockford::encode(QByteArrayView bytes) {
    QString out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    quint32 buffer = 0;
    int bits = 0;
    for (char byte : bytes) {
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.append(QLatin1Char(kAlphabet[(buffer >> bits) & 0x1f]));
        }
        // Drops the bits already written. At most 4 stay, so the buffer never holds more than 12.
        buffer &= (1u << bits) - 1;
    }
    // The byte 0xFF gives Z (31) and leaves 111, which is padded to 11100 (28): "ZW".
    if (bits > 0) out.append(QLatin1Char(kAlphabet[(buffer << (5 - bits)) & 0x1f]));
    return out;
}

QByteArray Crockford::decode(QStringView text) {
    QByteArray out;
    out.reserve(text.size() * 5 / 8);
    quint32 buffer = 0;
    int bits = 0;
    for (QChar c : text) {
        if (isSeparator(c)) continue;
        const std::optional<int> value = symbolValue(canonical(c));
        if (!value) throw CryptoFormatError("invalid base32 symbol: " + QString(c).toStdString());
        buffer = (buffer << 5) | quint32(*value);
        bits += 5;
        // One test is enough: at most 7 old bits plus 5 new ones make 12, less than two bytes.
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xff));
        }
        buffer &= (1u << bits) - 1;
    }
    return out;
}

QString Crockford::normalize(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isSeparator(c)) out.append(canonical(c));
    return out;
}

bool Crockford::isSymbol(QStringView text) { return text.size() == 1 && symbolValue(text.front()).has_value(); }

} // namespace tesra::crypto
