#pragma once

#include "crypto/secret_bytes.h"
#include "data/account/pairing/http_relay.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tesra::account {

// What one pairing holds, on either side. The pairing objects share it with their running steps, so a screen
// may drop a pairing while a step waits: the step then finds it cancelled and ends.
struct PairingState {
    std::shared_ptr<HttpRelay> relay;
    QString pairingId;
    crypto::SecretBytes channelKey;
    std::optional<crypto::SecretBytes> ckey; // agreed in the handshake
    bool cancelled = false;

    // Sets the flag, overwrites both keys with zeros and aborts the relay's requests in flight.
    void cancel();
    // After an await: a cancel in the meantime ends the step.
    void throwIfCancelled() const;
};

// The key exchange both roles run, with the slots swapped: offer the own sealed public key in `ownSlot`, wait
// for the peer's in `peerSlot`, and derive the agreed key; answers the 4-digit comparison code.
[[nodiscard]] QCoro::Task<QString> pairingHandshake(std::shared_ptr<PairingState> state, bool trustedSide);

} // namespace tesra::account
