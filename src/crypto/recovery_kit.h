#pragma once

#include "crypto/secret_bytes.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <string>

namespace tesra::crypto {

enum class RecoveryKitError { format, checksum };

// `format`: the text is not a kit at all (no marker). `checksum`: a kit whose symbols are too few or too
// many, hold a non-symbol, or do not match their checksum (a typo). The screens word each for the user.
class RecoveryKitException : public std::exception {
public:
    explicit RecoveryKitException(RecoveryKitError error);
    [[nodiscard]] RecoveryKitError error() const { return m_error; }
    // "RecoveryKitException(RecoveryKitError.format)" and likewise for checksum.
    [[nodiscard]] const char* what() const noexcept override { return m_text.c_str(); }

private:
    RecoveryKitError m_error;
    std::string m_text;
};

struct RecoveryKitContents {
    QString email; // empty when the kit names none
    SecretBytes masterKey;
};

// The user's paper copy of the master key:
//   tesra-mk-v1
//   email: someone@example.com
//   14 groups of 4 Crockford symbols: the key (52) and its 2-byte SHA-256 checksum (4)
class RecoveryKit {
public:
    RecoveryKit() = delete;

    static constexpr char kMarker[] = "tesra-mk-v1";

    [[nodiscard]] static QString fromMk(const SecretBytes& masterKey, const QString& email);
    // Accepts the kit however it was copied back: lower case, re-wrapped lines, hyphens between groups,
    // I, L and O for 1, 1 and 0. Throws RecoveryKitException.
    [[nodiscard]] static RecoveryKitContents parse(const QString& kitText);

    [[nodiscard]] static QByteArray _checksumBytes(const SecretBytes& key);
    [[nodiscard]] static QString _checksum(const SecretBytes& key);
};

} // namespace tesra::crypto
