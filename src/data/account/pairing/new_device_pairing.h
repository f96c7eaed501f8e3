#pragma once

#include "crypto/secret_bytes.h"
#include "data/account/pairing/pairing_session.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tesra::account {

// This device receives the vault master key from a trusted device of the same account, starting from the
// code the user typed: handshake (the comparison code), then receiveMk once the user confirmed the codes
// match. The caller checks the key against the account before using it. A pairing is used once; dropping it
// cancels it.
class NewDevicePairing {
public:
    // Throws PairingCodeException for a bad code, PairingAccountMismatch for a code of another account.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<NewDevicePairing>> fromCode(std::shared_ptr<HttpRelay> relay,
                                                                                 QString typedCode, QString accountId);

    ~NewDevicePairing();
    NewDevicePairing(const NewDevicePairing&) = delete;
    NewDevicePairing& operator=(const NewDevicePairing&) = delete;

    [[nodiscard]] const QString& pairingId() const { return m_state->pairingId; }
    // Offers this device's key in slot "np", waits for "tp" and answers the comparison code.
    [[nodiscard]] QCoro::Task<QString> handshake();
    // Claims slot "mk" and opens it; PairingFormatError "master key did not authenticate" when it does not.
    [[nodiscard]] QCoro::Task<crypto::SecretBytes> receiveMk();
    void cancel() { m_state->cancel(); }

    [[nodiscard]] bool cancelled() const { return m_state->cancelled; }
    [[nodiscard]] const crypto::SecretBytes& channelKey() const { return m_state->channelKey; }
    [[nodiscard]] const std::optional<crypto::SecretBytes>& agreedKey() const { return m_state->ckey; }

private:
    explicit NewDevicePairing(std::shared_ptr<PairingState> state) : m_state(std::move(state)) {}

    std::shared_ptr<PairingState> m_state;
};

} // namespace tesra::account
