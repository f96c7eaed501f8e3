/*
 * Covers the code a person reads on one device and types into another: minting it for an account,
 * showing it in groups, parsing it back and deriving the shared pairing id and channel key. Codes
 * are random, so these tests check shape and relations instead of fixed values, and build bad
 * codes out of good ones. The last two tests fix the exact text of the QR payloads and of the
 * pairing link.
 */
#include "data/account/pairing/pairing_code.h"
#include "data/account/pairing/pairing_crypto.h"
#include "data/account/pairing/pairing_link.h"

#include "crypto/crockford.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tesra::account {
namespace {

const QString kAccount = QStringLiteral("3f1c2a9e-user");

// The typed form of a code core with a correct checksum, for building bad codes on purpose.
QString typed(const QString& core) { return core + PairingCrypto::codeChecksum(core); }

PairingCodeError failureOf(const QString& text) {
    try {
        (void)PairingCode::parse(text);
    } catch (const PairingCodeException& e) {
        return e.kind();
    }
    // The value returned after this is only there to satisfy the signature. It equals what the
    // format cases expect, so it is this failure that reports a bad code which parsed.
    ADD_FAILURE() << "parsed: " << text.toStdString();
    return PairingCodeError::format;
}

TEST(PairingCodeTest, MintedCodeCarriesVersionAccountHintAndGroupedChecksum) {
    const PairingCode code = PairingCode::mint(kAccount);
    EXPECT_EQ(code.core().size(), 18);
    EXPECT_EQ(code.core().front(), u'2');
    EXPECT_EQ(code.hint(), PairingCrypto::accountHint(kAccount).left(2));
    EXPECT_EQ(PairingCrypto::accountHint(kAccount).size(), 52);

    const QString shown = code.display();
    // The core's 18 symbols and 2 of checksum make 20, shown as five groups of four; the four
    // dashes between them bring it to 24.
    EXPECT_EQ(shown.size(), 24);
    EXPECT_EQ(shown.count(u'-'), 4);
    // The alphabet is the ten digits and the capital letters without I, L, O and U.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-HJKMNP-TV-Z]{4}-){4}[0-9A-HJKMNP-TV-Z]{4}$"))
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
    EXPECT_EQ(QString(shown).remove(u'-'), typed(code.core()));
    // Two mints never share their random part.
    EXPECT_NE(PairingCode::mint(kAccount).core(), code.core());
}

TEST(PairingCodeTest, ParsingForgivesWhatPeopleMistype) {
    const PairingCode code = PairingCode::mint(kAccount);
    const QString shown = code.display();
    QString withLookalikes = shown;
    // Neither O nor L is a symbol of the code, so reading them as 0 and 1 cannot turn one valid
    // code into another.
    withLookalikes.replace(u'0', u'O').replace(u'1', u'l');
    // replace and remove change the string they are called on, hence the copies: shown is needed
    // intact for the forms that follow.
    const QStringList forms = {shown,
                               shown.toLower(),
                               QString(shown).replace(u'-', u' '),
                               QString(shown).remove(u'-'),
                               QStringLiteral("  ") + shown + u'\n',
                               withLookalikes,
                               QString(shown).replace(u'1', u'I')};
    for (const QString& form : forms)
        EXPECT_EQ(PairingCode::parse(form).core(), code.core()) << form.toStdString();
}

TEST(PairingCodeTest, BadCodesFailWithTheFirstKindThatApplies) {
    const QString good = typed(PairingCode::mint(kAccount).core());
    QString withU = good;
    withU[5] = u'U'; // the right length, but U is no symbol
    QString version1 = good;
    version1[0] = u'1';
    // One symbol changed in the core: the checksum no longer matches (a replacement whose checksum happens to
    // match is skipped).
    QString mistyped;
    for (const QChar replacement : QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ")) {
        // Putting the same symbol back would leave the good code as it was.
        if (replacement == good[7]) continue;
        QString candidate = good;
        candidate[7] = replacement;
        // The candidate keeps the checksum of the unchanged core. Two symbols allow 32 * 32 =
        // 1,024 checksums, so a changed core can now and then still match.
        if (PairingCrypto::codeChecksum(candidate.left(18)) != candidate.right(2)) {
            mistyped = candidate;
            break;
        }
    }
    struct Case {
        QString text;
        PairingCodeError kind;
    };
    // Format is judged first, then version, then checksum. version1 still carries the checksum
    // made for its old first symbol and yet fails by version, and the code starting with 3 does so
    // with a correct checksum. The wrong lengths are 19, 21 and 0 symbols instead of 20.
    const Case cases[] = {
        {withU, PairingCodeError::format},       {good.left(19), PairingCodeError::format},
        {good + u'0', PairingCodeError::format}, {QString(), PairingCodeError::format},
        {version1, PairingCodeError::version},   {typed(u'3' + good.mid(1, 17)), PairingCodeError::version},
        {mistyped, PairingCodeError::checksum},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.text), c.kind) << c.text.toStdString();
}

TEST(PairingCodeTest, ExceptionTextNamesItsKind) {
    EXPECT_STREQ(PairingCodeException(PairingCodeError::checksum).what(),
                 "PairingCodeException(PairingCodeError.checksum)");
    EXPECT_STREQ(PairingCodeException(PairingCodeError::format).what(),
                 "PairingCodeException(PairingCodeError.format)");
}

TEST(PairingCodeTest, BothDevicesDeriveTheSameIdAndKeyFromTheTypedCode) {
    const PairingCode minted = PairingCode::mint(kAccount);
    const PairingCrypto::CodeDerivation shown = minted.derive();
    // Plays the second device, which has only the text: shown, typed in lower case and parsed.
    const PairingCrypto::CodeDerivation typedBack = PairingCode::parse(minted.display().toLower()).derive();
    EXPECT_EQ(typedBack.pairingId, shown.pairingId);
    EXPECT_EQ(typedBack.channelKey, shown.channelKey);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(shown.pairingId).hasMatch());
    EXPECT_EQ(shown.channelKey.size(), 32);

    // The same account gives the same hint, so the different id and key come from the random part
    // of the code.
    const PairingCrypto::CodeDerivation other = PairingCode::mint(kAccount).derive();
    EXPECT_NE(other.pairingId, shown.pairingId);
    EXPECT_FALSE(other.channelKey == shown.channelKey);
}

TEST(PairingCodeTest, QrTextsEndInTheirSeparators) {
    const crypto::SecretBytes key = PairingCrypto::randomChannelKey();
    const QString v1 = PairingCrypto::buildQr(QStringLiteral("abc123"), key);
    const QString v2 = PairingCrypto::buildQrV2(QStringLiteral("abc123"), key, QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(v1, QStringLiteral("tesra-pair:v1:abc123:") + crypto::Crockford::encode(key.view()) + u':');
    // A colon closes each field, the last one included: four fields make four colons, and the hint
    // added in v2 makes five. The key's alphabet has no colon, so it cannot add to the count.
    EXPECT_EQ(v1.count(u':'), 4);
    EXPECT_EQ(v2, QStringLiteral("tesra-pair:v2:abc123:") + crypto::Crockford::encode(key.view()) +
                      QStringLiteral(":ABCDEFGH:"));
    EXPECT_EQ(v2.count(u':'), 5);
    // The key's 32 bytes are 256 bits; at five bits a symbol that is 51.2, rounded up to 52.
    EXPECT_EQ(crypto::Crockford::encode(key.view()).size(), 52);
}

TEST(PairingLinkTest, FragmentTimeAndEncodedEmail) {
    const QString page = QStringLiteral("https://tesra.test/pair");
    struct Case {
        std::optional<QString> email;
        QString expected;
    };
    // An empty address is treated like none, and no e parameter is written. In the others a space
    // becomes a plus, so a real plus has to be escaped as %2B, and ë becomes its two UTF-8 bytes,
    // %C3%AB. The pairing text itself goes in unescaped, ahead of the time.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("https://tesra.test/pair#tesra-pair:v2:ab:CD:&t=1700000000")},
        {QString(), QStringLiteral("https://tesra.test/pair#tesra-pair:v2:ab:CD:&t=1700000000")},
        {QStringLiteral("ann lee@x.io"),
         QStringLiteral("https://tesra.test/pair#tesra-pair:v2:ab:CD:&t=1700000000&e=ann+lee%40x.io")},
        {QStringLiteral("zoë+1/~a_b-c@x.io"),
         QStringLiteral("https://tesra.test/pair#tesra-pair:v2:ab:CD:&t=1700000000&e=zo%C3%AB%2B1%2F~a_b-c%40x.io")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PairingLink::build(page, QStringLiteral("tesra-pair:v2:ab:CD:"), c.email, 1'700'000'000), c.expected);
}

} // namespace
} // namespace tesra::account
