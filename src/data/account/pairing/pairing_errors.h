#pragma once

#include <QString>

#include <stdexcept>

namespace tesra::account {

// Every failure of a pairing; what() is the failure's text form, which the pairing screens turn into a
// sentence. None ever carries a code, a channel key or a master key.
class PairingError : public std::runtime_error {
public:
    explicit PairingError(const QString& text) : std::runtime_error(text.toStdString()) {}
    [[nodiscard]] QString text() const { return QString::fromUtf8(what()); }
};

// A relay slot stayed empty until its wait's deadline.
class PairingTimeout : public PairingError {
public:
    explicit PairingTimeout(QString slot)
        : PairingError(QStringLiteral("PairingTimeout(waiting for ") + slot + u')'), m_slot(std::move(slot)) {}
    [[nodiscard]] const QString& slot() const { return m_slot; }

private:
    QString m_slot;
};

// The relay answered with a status its request does not expect.
class PairingHttpError : public PairingError {
public:
    explicit PairingHttpError(int status)
        : PairingError(QStringLiteral("PairingHttpError(") + QString::number(status) + u')'), m_status(status) {}
    [[nodiscard]] int status() const { return m_status; }

private:
    int m_status;
};

// The pairing was cancelled while it waited.
class PairingCancelled : public PairingError {
public:
    PairingCancelled() : PairingError(QStringLiteral("PairingCancelled")) {}
};

// The typed code was minted for another account.
class PairingAccountMismatch : public PairingError {
public:
    PairingAccountMismatch()
        : PairingError(QStringLiteral("This code belongs to a different Tesra account. Sign in with the same account "
                                      "on both devices, then try again.")) {}
};

// The key a paired device sent does not open this account's vault.
class PairedKeyMismatch : public PairingError {
public:
    PairedKeyMismatch()
        : PairingError(QStringLiteral("The key sent by your other device doesn't open this account's vault. Make "
                                      "sure both devices are signed in to the same Tesra account, then try again.")) {}
};

// A sealed message on the relay did not open or did not hold what it should ("bad pubkey on channel",
// "master key did not authenticate").
class PairingFormatError : public PairingError {
public:
    explicit PairingFormatError(const QString& message) : PairingError(message) {}
};

} // namespace tesra::account
