/*
 * Makes, checks and formats the code that a user carries from one device to the other. A
 * PairingCode holds only the core: display computes the checksum and appends it, while parse
 * verifies it and drops it, so displayed text parses back to the same core.
 */
#include "data/account/pairing/pairing_code.h"

#include "crypto/crockford.h"
#include "crypto/secure_random.h"

#include <QStringList>

namespace tesra::account {

namespace {

// The switch has no default, which lets a compiler warn when an enumerator is added; the last
// return serves only values outside the enum.
const char* kindName(PairingCodeError kind) {
    switch (kind) {
    case PairingCodeError::format:
        return "format";
    case PairingCodeError::version:
        return "version";
    case PairingCodeError::checksum:
        return "checksum";
    }
    return "format";
}

} // namespace

PairingCodeException::PairingCodeException(PairingCodeError kind)
    : std::runtime_error(std::string("PairingCodeException(PairingCodeError.") + kindName(kind) + ")"), m_kind(kind) {}

PairingCode PairingCode::mint(const QString& accountId) {
    // Ten bytes are 80 bits, or 16 symbols of 5 bits each; the first 15 are kept.
    const QString random = crypto::Crockford::encode(crypto::SecureRandom::bytes(10)).left(15);
    return PairingCode(u'2' + random + PairingCrypto::accountHint(accountId).left(2));
}

PairingCode PairingCode::parse(const QString& typed) {
    const QString code = crypto::Crockford::normalize(typed);
    // The length is settled first, so the indexing and slicing below stay in range.
    if (code.size() != kTypedLength) throw PairingCodeException(PairingCodeError::format);
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (!crypto::Crockford::isSymbol(QStringView(code).sliced(i, 1)))
            throw PairingCodeException(PairingCodeError::format);
    }
    // The version is tested before the checksum, so a code of another version is reported as such
    // and not as a typing mistake.
    if (code[0] != u'2') throw PairingCodeException(PairingCodeError::version);
    const QString core = code.left(kCoreLength);
    if (code.right(2) != PairingCrypto::codeChecksum(core)) throw PairingCodeException(PairingCodeError::checksum);
    return PairingCode(core);
}

QString PairingCode::display() const {
    const QString symbols = m_core + PairingCrypto::codeChecksum(m_core);
    QStringList groups;
    // Twenty symbols start groups at 0, 4, 8, 12 and 16.
    for (qsizetype at = 0; at < symbols.size(); at += 4)
        groups.append(symbols.mid(at, 4));
    return groups.join(u'-');
}

} // namespace tesra::account
