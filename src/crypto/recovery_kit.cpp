/*
 * Turns a master key into printable text and reads that text back. Writing encodes the key and a
 * two-byte SHA-256 prefix separately as Crockford symbols and cuts the run into groups of four.
 * Reading removes the marker and the e-mail, keeps the remaining ASCII letters and digits, and
 * splits them by position into key and checksum. Both directions share _checksumBytes, so changing
 * it makes existing kits unreadable.
 */
#include "crypto/recovery_kit.h"

#include "crypto/crockford.h"
#include "crypto/crypto_error.h"
#include "crypto/sha256.h"

#include <QRegularExpression>

namespace tesra::crypto {

namespace {

constexpr qsizetype kKeyBytes = 32;
// A symbol carries 5 bits: 32 bytes are 256 bits, so 51.2 symbols round up to 52. The 2 checksum
// bytes are 16 bits, so 3.2 round up to 4.
constexpr qsizetype kKeySymbols = 52;
constexpr qsizetype kChecksumSymbols = 4;

// The e-mail is the run after "email:" on the same line. The whitespace before it must not cross a line
// break: a kit written for an account without an e-mail has "email: " and a line feed, and reaching across
// would take the first key group for the address and leave the kit unreadable.
const QRegularExpression& emailPattern() {
    static const QRegularExpression pattern(QStringLiteral("email:[ \\t]*(\\S+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Unlike emailPattern this also matches with no address, so the letters of a bare "email:" are
// removed instead of being counted as symbols.
const QRegularExpression& emailLinePattern() {
    static const QRegularExpression pattern(QStringLiteral("email:[ \\t]*\\S*"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool isAsciiLetterOrDigit(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

RecoveryKitException::RecoveryKitException(RecoveryKitError error)
    : m_error(error), m_text(error == RecoveryKitError::format ? "RecoveryKitException(RecoveryKitError.format)"
                                                               : "RecoveryKitException(RecoveryKitError.checksum)") {}

QByteArray RecoveryKit::_checksumBytes(const SecretBytes& key) { return sha256(key.view()).first(2); }

QString RecoveryKit::_checksum(const SecretBytes& key) { return Crockford::encode(_checksumBytes(key)); }

QString RecoveryKit::fromMk(const SecretBytes& masterKey, const QString& email) {
    const QString symbols = Crockford::encode(masterKey.view()) + _checksum(masterKey);
    QStringList groups;
    for (qsizetype i = 0; i < symbols.size(); i += 4)
        groups.append(symbols.mid(i, 4));
    return QString::fromLatin1(kMarker) + u'\n' + QStringLiteral("email: ") + email + u'\n' + groups.join(u' ') + u'\n';
}

RecoveryKitContents RecoveryKit::parse(const QString& kitText) {
    QString text = kitText.trimmed();
    const QString marker = QString::fromLatin1(kMarker);
    if (!text.contains(marker, Qt::CaseInsensitive)) throw RecoveryKitException(RecoveryKitError::format);

    // The address must be captured before the replacement below deletes it from the text.
    const QRegularExpressionMatch emailMatch = emailPattern().match(text);
    const QString email = emailMatch.hasMatch() ? emailMatch.captured(1) : QString();

    // The marker itself has nine letters and digits, which would otherwise be counted as key
    // symbols.
    text.replace(marker, QStringLiteral(" "), Qt::CaseInsensitive);
    text.replace(emailLinePattern(), QStringLiteral(" "));
    QString symbols;
    for (QChar c : std::as_const(text))
        if (isAsciiLetterOrDigit(c)) symbols.append(c.toUpper());
    // With exactly 56 symbols, first(52) and last(4) below stay in range and do not overlap.
    if (symbols.size() != kKeySymbols + kChecksumSymbols) throw RecoveryKitException(RecoveryKitError::checksum);

    QByteArray keyBytes;
    QByteArray checksum;
    try {
        // Key and checksum were encoded separately, so each must be decoded from its own symbols.
        keyBytes = Crockford::decode(QStringView(symbols).first(kKeySymbols));
        checksum = Crockford::decode(QStringView(symbols).last(kChecksumSymbols));
    } catch (const CryptoFormatError&) {
        throw RecoveryKitException(RecoveryKitError::checksum);
    }
    SecretBytes key(keyBytes);
    wipeBytes(keyBytes);
    if (key.size() != kKeyBytes || checksum != _checksumBytes(key))
        throw RecoveryKitException(RecoveryKitError::checksum);
    return RecoveryKitContents{.email = email, .masterKey = std::move(key)};
}

} // namespace tesra::crypto
