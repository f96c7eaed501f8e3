#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tesra::crypto {

// Crockford base32 ("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), most significant bits first, no padding and no
// check symbol. Reading forgives what people get wrong when they copy a printed code: lower case,
// separators, and I, L and O for 1, 1 and 0.
class Crockford {
public:
    Crockford() = delete;

    static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

    // ceil(8n / 5) symbols; the last one is filled with zero bits.
    [[nodiscard]] static QString encode(QByteArrayView bytes);
    // Leftover bits (fewer than 8) at the end are dropped. Throws CryptoFormatError
    // "invalid base32 symbol: X" for any other character, U included.
    [[nodiscard]] static QByteArray decode(QStringView text);
    // Upper case, separators (space, "-", tab, CR, LF) removed, I and L to 1, O to 0; anything else kept.
    [[nodiscard]] static QString normalize(QStringView text);
    // Exactly one character, and one of the 32 upper-case symbols.
    [[nodiscard]] static bool isSymbol(QStringView text);
};

} // namespace tesra::crypto
