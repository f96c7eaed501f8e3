/*
 * Checks the printable text that carries a master key: fromMk writes it and parse reads it back.
 * The text is a marker line, an email line and a line of grouped base32 symbols that ends in a
 * checksum. Parsing has to survive the changes that copying or retyping brings, yet report real
 * damage as one of two errors: format when the marker is absent, checksum when the symbols do not
 * add up.
 */
#include "crypto/recovery_kit.h"

#include "crypto/crockford.h"
#include "crypto/secure_random.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

const SecretBytes kKey(QByteArray::fromHex("000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0"));

// ADD_FAILURE marks the test failed before the fallback is returned, so a kit that parses by
// mistake cannot pass as an expected format error.
RecoveryKitError errorOf(const QString& text) {
    try {
        (void)RecoveryKit::parse(text);
    } catch (const RecoveryKitException& e) {
        return e.error();
    }
    ADD_FAILURE() << "parsed: " << text.toStdString();
    return RecoveryKitError::format;
}

TEST(RecoveryKit, TextHasMarkerEmailAndFourteenGroups) {
    const QString kit = RecoveryKit::fromMk(kKey, QStringLiteral("ada@example.com"));
    const QStringList lines = kit.split(u'\n');
    // The text ends with a line break, so splitting yields an empty fourth entry.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "tesra-mk-v1");
    EXPECT_EQ(lines[1], "email: ada@example.com");
    // 32 key bytes make 52 symbols and the two checksum bytes make 4, so 56 symbols fall into 14
    // groups of four.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-Z]{4} ){13}[0-9A-Z]{4}$")).match(lines[2]).hasMatch());
    EXPECT_EQ(lines[3], "");
    // Key symbols, then the checksum: the first two bytes of SHA-256 of the key.
    EXPECT_EQ(QString(lines[2]).remove(u' '), Crockford::encode(kKey.view()) + RecoveryKit::_checksum(kKey));
    // As symbols these 16 bits plus four zero bits read CC6G, the last group of the kit.
    EXPECT_EQ(RecoveryKit::_checksumBytes(kKey).toHex(), "630d");
}

TEST(RecoveryKit, ParsesBackHoweverTheKitWasCopied) {
    const SecretBytes key = SecureRandom::secretBytes(32);
    const QString kit = RecoveryKit::fromMk(key, QStringLiteral("Ada@Example.com"));
    const QString groups = kit.section(u'\n', 2, 2);
    // The fifth variant breaks the key line after its fifth group: five groups of four symbols and
    // four spaces are 24 characters. The last one swaps in look-alikes that decoding maps back.
    const QString variants[] = {
        kit,
        kit.toLower(),
        "  \n" + kit + "\n\n",
        "tesra-mk-v1\nemail: Ada@Example.com\n" + QString(groups).replace(u' ', u'-'),
        "TESRA-MK-V1\r\nEMAIL:Ada@Example.com\r\n" + groups.left(24) + "\r\n" + groups.mid(24),
        "tesra-mk-v1\nemail: Ada@Example.com\n" + QString(groups).replace(u'1', u'l').replace(u'0', u'O'),
    };
    for (const QString& variant : variants) {
        SCOPED_TRACE(variant.toStdString());
        const RecoveryKitContents parsed = RecoveryKit::parse(variant);
        EXPECT_EQ(parsed.masterKey, key);
        // The lower-cased variant changes the address too, so case is ignored here.
        EXPECT_EQ(parsed.email.toLower(), "ada@example.com");
    }
}

// An account without an e-mail gets "email: " and a line break; the first key group must not be read as
// the address.
TEST(RecoveryKit, KitWithoutEmailRoundTrips) {
    const RecoveryKitContents fromEmpty = RecoveryKit::parse(RecoveryKit::fromMk(kKey, QString()));
    EXPECT_EQ(fromEmpty.masterKey, kKey);
    EXPECT_EQ(fromEmpty.email, "");

    // Here the email line is absent altogether, so the groups follow the marker directly.
    const QString noEmailLine = "tesra-mk-v1\n" + RecoveryKit::fromMk(kKey, QString()).section(u'\n', 2, 2);
    const RecoveryKitContents parsed = RecoveryKit::parse(noEmailLine);
    EXPECT_EQ(parsed.masterKey, kKey);
    EXPECT_EQ(parsed.email, "");
}

TEST(RecoveryKit, RejectsDamagedKitsWithTheRightError) {
    const QString kit = RecoveryKit::fromMk(kKey, QStringLiteral("ada@example.com"));
    const QString groups = kit.section(u'\n', 2, 2);
    QString typo = kit;
    // Four symbols and a space come first, so offset 5 is the start of the second group. Choosing
    // between A and B makes sure that the symbol really changes.
    const qsizetype at = typo.indexOf(groups) + 5;
    typo[at] = typo[at] == u'A' ? u'B' : u'A';
    struct Case {
        const char* name;
        QString text;
        RecoveryKitError error;
    };
    // With the marker in place, even a wrong symbol count or a letter outside the alphabet is a
    // checksum error. The U replaces the first symbol, so that case keeps the count at 56.
    const Case cases[] = {
        {"no marker", "email: ada@example.com\n" + groups, RecoveryKitError::format},
        {"empty", QString(), RecoveryKitError::format},
        {"one symbol changed", typo, RecoveryKitError::checksum},
        {"a group missing", "tesra-mk-v1\n" + groups.mid(5), RecoveryKitError::checksum},
        {"a group too many", "tesra-mk-v1\n" + groups + " ABCD", RecoveryKitError::checksum},
        {"a U among the symbols", "tesra-mk-v1\nU" + groups.mid(1), RecoveryKitError::checksum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(c.text), c.error);
    }
}

TEST(RecoveryKit, ExceptionTextNamesTheError) {
    EXPECT_STREQ(RecoveryKitException(RecoveryKitError::format).what(),
                 "RecoveryKitException(RecoveryKitError.format)");
    EXPECT_STREQ(RecoveryKitException(RecoveryKitError::checksum).what(),
                 "RecoveryKitException(RecoveryKitError.checksum)");
}

} // namespace
} // namespace tesra::crypto
