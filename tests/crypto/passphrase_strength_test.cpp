/*
 * Checks how passphrase text turns into bits of entropy, a band and a bar fraction. Two rules feed
 * the estimate: one counts characters and the size of the classes they come from, the other counts
 * words when the whole text consists of list words. The table runs both through
 * estimatePassphrase, and later tests call the parts directly. Suggestions are then rated by the
 * same estimator, so generator and rating must agree.
 */
#include "crypto/passphrase_strength.h"

#include "crypto/passphrase_suggestion.h"
#include "crypto/wordlist/eff_short_wordlist.h"

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

struct StrengthCase {
    const char* name;
    QString text;
    double bits;
    PassphraseBand band;
};

// GoogleTest finds this by argument lookup and prints the case name in place of the struct's raw
// bytes.
void PrintTo(const StrengthCase& c, std::ostream* os) { *os << c.name; }

class PassphraseEstimate : public testing::TestWithParam<StrengthCase> {};

TEST_P(PassphraseEstimate, RatesTheText) {
    const StrengthCase& c = GetParam();
    const PassphraseStrength strength = estimatePassphrase(c.text);
    // The table holds bits rounded to two decimals, hence the tolerance.
    EXPECT_NEAR(strength.bits, c.bits, 0.01);
    EXPECT_EQ(strength.band, c.band);
}

// The character rule is length * log2(pool), with pools of 26 for each letter case, 10 for digits
// and 33 for the rest. Ten characters of all classes give 10 * log2(95) = 65.70. For " password "
// the spaces add the 33, so 10 * log2(59) = 58.83, halved to 29.41. A list word counts log2(1296)
// = 10.34, so six give 62.04.
INSTANTIATE_TEST_SUITE_P(
    Table, PassphraseEstimate,
    testing::Values(StrengthCase{"empty", "", 0, PassphraseBand::weak},
                    StrengthCase{"one letter", "q", 4.70, PassphraseBand::weak},
                    StrengthCase{"eight letters", "xqzvbnmk", 37.60, PassphraseBand::weak},
                    StrengthCase{"nine letters", "xqzvbnmkj", 42.30, PassphraseBand::okay},
                    StrengthCase{"nine mixed-case with digit", "aB3dE5gH7", 53.59, PassphraseBand::okay},
                    StrengthCase{"ten of all classes", "aB3$eF6&hJ", 65.70, PassphraseBand::strong},
                    StrengthCase{"thirteen of all classes", "aB3$eF6&hJ9*k", 85.41, PassphraseBand::excellent},
                    StrengthCase{"non-ASCII counts as other", "ééé", 15.13, PassphraseBand::weak},
                    // Very common passwords are halved whatever their case and surrounding spaces.
                    StrengthCase{"common password in capitals", "PassWord", 22.80, PassphraseBand::weak},
                    StrengthCase{"common password with spaces", " password ", 29.41, PassphraseBand::weak},
                    // Phrases of list words count by words, not by their many letters.
                    StrengthCase{"one list word", "  Zombie  ", 10.34, PassphraseBand::weak},
                    StrengthCase{"four list words", "aardvark abandoned zombie zucchini", 41.36, PassphraseBand::okay},
                    StrengthCase{"six list words", "yo-yo ZOMBIE\tzodiac  abandoned aardvark abdomen", 62.04,
                                 PassphraseBand::strong},
                    // Any white space or hyphen separates words; the list's own "yo-yo" stays one word.
                    StrengthCase{"six list words joined by no-break spaces",
                                 u"yo-yo\u00a0zombie\u00a0zodiac\u2007abandoned\u202faardvark\u3000abdomen"_qs, 62.04,
                                 PassphraseBand::strong},
                    StrengthCase{"six list words joined by hyphens", "zombie-zodiac-abandoned-aardvark-abdomen-yo-yo",
                                 62.04, PassphraseBand::strong},
                    StrengthCase{"list words around a lone hyphen", "zombie - zodiac", 20.68, PassphraseBand::weak}),
    [](const testing::TestParamInfo<StrengthCase>& info) {
        std::string name = info.param.name;
        // GoogleTest rejects spaces and hyphens in parameter names. Case names must still differ
        // once these become underscores, since test names must be unique.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(PassphraseEstimateParts, ListWordsMixedWithOtherTextUseTheCharacterRule) {
    // One word outside the list switches the word rule off, and 0 says so; the 12 characters then
    // count over 26 lower-case letters plus 33 others for the space.
    EXPECT_EQ(dicewareBits(u"aardvark xqz"), 0);
    EXPECT_NEAR(estimateEntropyBits(u"aardvark xqz"), 12 * std::log2(59.0), 0.01);
    // The character rule alone still halves a single list word.
    EXPECT_NEAR(charClassBits(u"aardvark"), 8 * std::log2(26.0) / 2, 0.01);
    EXPECT_NEAR(dicewareBits(u"aardvark"), kBitsPerListWord, 1e-9);
}

TEST(PassphraseBand, BoundariesBelongToTheUpperBandAndFractionIsClamped) {
    EXPECT_EQ(passphraseBandFor(39.999), PassphraseBand::weak);
    EXPECT_EQ(passphraseBandFor(40), PassphraseBand::okay);
    EXPECT_EQ(passphraseBandFor(60), PassphraseBand::strong);
    EXPECT_EQ(passphraseBandFor(79.999), PassphraseBand::strong);
    EXPECT_EQ(passphraseBandFor(80), PassphraseBand::excellent);
    // The fraction is bits / 80, so it is full where excellent begins; 130 / 80 would be 1.625 and
    // is held at 1.
    EXPECT_DOUBLE_EQ((PassphraseStrength{.bits = 40}.fraction()), 0.5);
    EXPECT_DOUBLE_EQ((PassphraseStrength{.bits = 80}.fraction()), 1.0);
    EXPECT_DOUBLE_EQ((PassphraseStrength{.bits = 130}.fraction()), 1.0);
    EXPECT_DOUBLE_EQ((PassphraseStrength{.bits = 0}.fraction()), 0.0);
}

TEST(PassphraseSuggestion, IsSixListWordsRatedStrong) {
    const QString first = suggestPassphrase();
    for (const QString& suggestion : {first, suggestPassphrase(), suggestPassphrase()}) {
        SCOPED_TRACE(suggestion.toStdString());
        // Splitting at spaces alone keeps the list's hyphenated yo-yo as one word.
        const QStringList words = suggestion.split(u' ');
        ASSERT_EQ(words.size(), 6);
        for (const QString& word : words)
            EXPECT_TRUE(effShortWordSet().contains(word)) << word.toStdString();
        EXPECT_EQ(estimatePassphrase(suggestion).band, PassphraseBand::strong);
        EXPECT_NEAR(estimatePassphrase(suggestion).bits, 6 * kBitsPerListWord, 1e-9);
    }
    EXPECT_NE(first, suggestPassphrase()); // 2^-62 chance of a false alarm
}

} // namespace
} // namespace tesra::crypto
