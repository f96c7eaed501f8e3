#pragma once

#include <QString>
#include <QStringView>

namespace tesra::crypto {

enum class PassphraseBand { weak, okay, strong, excellent };

// An estimate of a passphrase's entropy for the strength meter. Nothing here refuses a passphrase; the
// screens decide what to accept.
struct PassphraseStrength {
    double bits = 0;
    PassphraseBand band = PassphraseBand::weak;

    // The meter's fill: bits / 80, clamped to 0..1.
    [[nodiscard]] double fraction() const;
    friend bool operator==(const PassphraseStrength&, const PassphraseStrength&) = default;
};

// log2(1296): one word drawn from the EFF short list.
inline constexpr double kBitsPerListWord = 10.339850002884624;

// Weak below 40 bits, okay from 40, strong from 60, excellent from 80 (a boundary belongs to the upper band).
[[nodiscard]] PassphraseBand passphraseBandFor(double bits);
[[nodiscard]] PassphraseStrength estimatePassphrase(QStringView text);
// A phrase made only of list words is rated by its word count (dicewareBits), whatever its length in
// characters: rating its letters would give six short words over 150 bits. Anything else is rated by
// charClassBits.
[[nodiscard]] double estimateEntropyBits(QStringView text);
// Pieces split at white space, each a list word in any letter case: count x log2(1296); otherwise 0.
[[nodiscard]] double dicewareBits(QStringView text);
// Length (UTF-16 units, as typed) x log2(pool of the character classes used), halved for a single list
// word or one of the very common passwords.
[[nodiscard]] double charClassBits(QStringView text);

} // namespace tesra::crypto
