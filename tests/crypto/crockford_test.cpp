/*
 * Checks the base32 codec from both ends: encode must give exact symbols, and decode must undo it
 * even after the text was retyped in another case, regrouped or written with look-alike letters. A
 * character outside the alphabet raises a format error that quotes it. normalize does the tidying
 * without judging the symbols, while isSymbol accepts just the tidied form.
 */
#include "crypto/crockford.h"

#include "crypto/crypto_error.h"
#include "crypto/secure_random.h"

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

TEST(Crockford, EncodesMostSignificantBitsFirstWithZeroFill) {
    struct Case {
        QByteArray bytes;
        const char* symbols;
    };
    // Bits are taken five at a time from the top: f is 01100110, giving 01100 (C) and then 110
    // filled up to 11000 (R).
    const Case cases[] = {
        {"", ""},
        {QByteArray(1, '\0'), "00"},
        {QByteArray(1, '\xff'), "ZW"},
        {QByteArray("\xff\xff\xff\xff\xff", 5), "ZZZZZZZZ"},
        {"f", "CR"},
        {"foobar", "CSQPYRK1E8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbols);
        EXPECT_EQ(Crockford::encode(c.bytes), QString::fromLatin1(c.symbols));
        EXPECT_EQ(Crockford::decode(QString::fromLatin1(c.symbols)), c.bytes);
    }
    // 256 bits need 51.2 symbols, rounded up to 52.
    EXPECT_EQ(Crockford::encode(QByteArray(32, 'k')).size(), 52);
    EXPECT_EQ(Crockford::encode(QByteArray(2, 'k')).size(), 4);
}

TEST(Crockford, DecodingForgivesCaseSeparatorsAndLookAlikes) {
    for (const char16_t* text : {u"zw", u"z w", u"z-w", u"Z\tW\r\n"})
        EXPECT_EQ(Crockford::decode(text), "\xff");
    EXPECT_EQ(Crockford::decode(u"IL"), Crockford::decode(u"11"));
    EXPECT_EQ(Crockford::decode(u"il"), Crockford::decode(u"11"));
    EXPECT_EQ(Crockford::decode(u"O0"), Crockford::decode(u"00"));
    const QByteArray random = SecureRandom::bytes(37);
    EXPECT_EQ(Crockford::decode(Crockford::encode(random).toLower()), random);
}

TEST(Crockford, DecodingNamesTheFirstForeignCharacter) {
    for (const auto& [text, message] :
         {std::pair{u"ABUC", "invalid base32 symbol: U"}, std::pair{u"AB.C", "invalid base32 symbol: ."},
          std::pair{u"ABÄ", "invalid base32 symbol: Ä"}}) {
        try {
            (void)Crockford::decode(text);
            ADD_FAILURE() << message;
        } catch (const CryptoFormatError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(Crockford, NormalizeKeepsUnknownCharactersAndIsSymbolIsStrict) {
    EXPECT_EQ(Crockford::normalize(u"ab-cd ef\tgh\r\nil o u?"), QStringLiteral("ABCDEFGH110U?"));
    EXPECT_TRUE(Crockford::isSymbol(u"A"));
    EXPECT_TRUE(Crockford::isSymbol(u"0"));
    for (const char16_t* no : {u"a", u"U", u"I", u"AB", u""})
        EXPECT_FALSE(Crockford::isSymbol(no)) << QString::fromUtf16(no).toStdString();
}

} // namespace
} // namespace tesra::crypto
