#pragma once

#include "crypto/secret_bytes.h"
#include "data/account/pairing/pairing_session.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tesra::account {

// This device hands the vault master key to a new device of the same account, through the relay, without the
// server ever seeing it. Version 1 asks the relay for a pairing id and shows a QR text with a random channel
// key; version 2 mints a typed code from which both devices derive the id and the key. Then: handshake (the
// comparison code both screens show), and once the user confirms the codes match, approveAndDeliver.
// A pairing is used once; dropping it cancels it.
class TrustedDevicePairing {
public:
    // Version 1: allocates a pairing id on the relay.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<TrustedDevicePairing>> display(std::shared_ptr<HttpRelay> relay,
                                                                                    crypto::SecretBytes masterKey);
    // Version 2: a freshly minted code for the account; sends nothing.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<TrustedDevicePairing>>
    displayWithCode(std::shared_ptr<HttpRelay> relay, crypto::SecretBytes masterKey, QString accountId);

    ~TrustedDevicePairing();
    TrustedDevicePairing(const TrustedDevicePairing&) = delete;
    TrustedDevicePairing& operator=(const TrustedDevicePairing&) = delete;

    [[nodiscard]] const QString& pairingId() const { return m_state->pairingId; }
    [[nodiscard]] const QString& qrText() const { return m_qrText; }
    // The grouped typed code; a version 1 pairing throws std::logic_error "this session has no typed code".
    [[nodiscard]] QString code() const;

    // Offers this device's key in slot "tp", waits for "np" and answers the comparison code.
    [[nodiscard]] QCoro::Task<QString> handshake();
    // Seals the master key under the agreed key into slot "mk"; only after a handshake.
    [[nodiscard]] QCoro::Task<void> approveAndDeliver();
    // Zeroes the keys and ends a wait or a request in flight (PairingCancelled).
    void cancel();

    [[nodiscard]] bool cancelled() const { return m_state->cancelled; }
    [[nodiscard]] const crypto::SecretBytes& channelKey() const { return m_state->channelKey; }
    [[nodiscard]] const std::optional<crypto::SecretBytes>& agreedKey() const { return m_state->ckey; }

private:
    TrustedDevicePairing(std::shared_ptr<PairingState> state, crypto::SecretBytes masterKey, QString qrText,
                         std::optional<QString> code);

    std::shared_ptr<PairingState> m_state;
    crypto::SecretBytes m_masterKey;
    QString m_qrText;
    std::optional<QString> m_code;
};

} // namespace tesra::account
