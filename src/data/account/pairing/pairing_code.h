#pragma once

#include "data/account/pairing/pairing_crypto.h"

#include <QString>

#include <stdexcept>

namespace tesra::account {

// What is wrong with a typed code, in the order the checks run.
enum class PairingCodeError { format, version, checksum };

class PairingCodeException : public std::runtime_error {
public:
    explicit PairingCodeException(PairingCodeError kind);
    [[nodiscard]] PairingCodeError kind() const { return m_kind; }

private:
    PairingCodeError m_kind;
};

// A version 2 pairing code: "2", 15 random Crockford symbols (75 bits) and the first 2 symbols of the
// account's hint make the 18-symbol core; the display adds a 2-symbol checksum and groups the 20 symbols in
// fives of four ("2ABC-DEFG-HJKM-NPQR-STVW"). Both devices derive the pairing id and the channel key from
// the core, so the new device needs nothing but the typed code.
class PairingCode {
public:
    static constexpr qsizetype kCoreLength = 18;
    static constexpr qsizetype kTypedLength = 20;

    [[nodiscard]] static PairingCode mint(const QString& accountId);
    // Forgives lower case, separators and I, L, O; throws PairingCodeException.
    [[nodiscard]] static PairingCode parse(const QString& typed);

    [[nodiscard]] const QString& core() const { return m_core; }
    [[nodiscard]] QString display() const;
    // The account hint's first 2 symbols (positions 17 and 18).
    [[nodiscard]] QString hint() const { return m_core.right(2); }
    [[nodiscard]] PairingCrypto::CodeDerivation derive() const { return PairingCrypto::deriveCode(m_core); }

private:
    explicit PairingCode(QString core) : m_core(std::move(core)) {}
    QString m_core;
};

} // namespace tesra::account
